// The tool frame's own pieces: the record growth rule and its failure,
// labels cut to their buffer, the axis-handle table and the parent-space
// conversion.
#include <gtest/gtest.h>

#include <cstring>

#include "module/Memory.h"
#include "tools/ToolFrame.h"

namespace {

// Owns the record array for one test. The destructor frees whatever tool.records holds at that
// moment, so GrowItemRecords may swap the block freely. Keep one object per block: a copy would
// share the pointer and free it twice.
struct Records {
    ToolFrame tool{};
    explicit Records(int capacity) {
        tool.capacity = capacity;
        // Capacity 0 starts with no array at all, so growth has to make the first block instead of
        // replacing one.
        tool.records = capacity ? AllocateAligned(sizeof(ItemSnapshot) * capacity) : nullptr;
    }
    ~Records() { FreeAligned(tool.records); }
};

TEST(GrowItemRecords, GrowsToTheNextMultipleOfSixteenAboveTheCount) {
    struct Case {
        // A count that fits keeps the capacity, even a far larger one: 64 with count 17 stays 64.
        // Otherwise the new capacity is the multiple of 16 strictly above the count: 17 gives 32,
        // but 32 gives 48.
        int capacity, count, expected;
    } cases[] = {{16, 1, 16}, {16, 16, 16}, {16, 17, 32}, {16, 32, 48}, {16, 40, 48}, {48, 48, 48},
                 {64, 17, 64}, {0, 5, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", count " << c.count);
        Records r(c.capacity);
        // Counted after the constructor, so the starting block is already included. Replacing it
        // must leave the total unchanged; only the start from capacity 0 adds one.
        const int live = LiveAllocations();
        ASSERT_TRUE(GrowItemRecords(r.tool, sizeof(ItemSnapshot), c.count));
        EXPECT_EQ(r.tool.capacity, c.expected);
        EXPECT_NE(r.tool.records, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r.tool.records) % 16, 0u);
        EXPECT_EQ(LiveAllocations(), live + (c.capacity == 0 ? 1 : 0));
        // The whole array is writable (ASan sees an overrun).
        std::memset(r.tool.records, 0, sizeof(ItemSnapshot) * r.tool.capacity);
    }
}

TEST(GrowItemRecords, FallsBackToAFreshBlockAndOtherwiseLeavesNoArray) {
    {
        Records r(16);
        FailAllocationAfter(1);  // the reallocation fails, the fresh block does not
        EXPECT_TRUE(GrowItemRecords(r.tool, sizeof(ItemSnapshot), 17));
        // Switched off before the checks, so that the injected failure cannot reach later
        // allocations.
        FailAllocationAfter(0);
        EXPECT_EQ(r.tool.capacity, 32);
        EXPECT_NE(r.tool.records, nullptr);
    }
    Records r(16);
    const int live = LiveAllocations();
    // Now both attempts fail, the reallocation and the fresh block, which leaves nothing to fall
    // back on.
    FailAllocationAfter(1, 2);
    EXPECT_FALSE(GrowItemRecords(r.tool, sizeof(ItemSnapshot), 17));
    FailAllocationAfter(0);
    EXPECT_EQ(r.tool.capacity, 0);
    EXPECT_EQ(r.tool.records, nullptr);
    // The old block is released although growth failed. Capacity drops to 0 along with the
    // pointer; were it still 16, the next call would take count 3 as fitting and return without an
    // array.
    EXPECT_EQ(LiveAllocations(), live - 1);
    // Even a count within the old capacity allocates again.
    EXPECT_TRUE(GrowItemRecords(r.tool, sizeof(ItemSnapshot), 3));
    EXPECT_EQ(r.tool.capacity, 16);
    EXPECT_NE(r.tool.records, nullptr);
}

TEST(FormatToolLabel, CutsWhatWouldNotFit) {
    // The 8 bytes past the label size are a guard: they are filled with '#' and must still hold it
    // after the cut.
    char buffer[AxisLabelSize + 8];
    std::memset(buffer, '#', sizeof buffer);
    const double big = 1e30;  // 31 integer digits each: three do not fit in 64 bytes
    const int n = FormatToolLabel(buffer, AxisLabelSize, "(%#+.6f)(%#+.6f)(%#+.6f)", big, big, big);
    // The result is the length stored, not the length wanted as snprintf would return. Each group
    // takes 41 characters, 123 in all, of which 63 and the terminator are kept.
    EXPECT_EQ(n, static_cast<int>(AxisLabelSize) - 1);
    EXPECT_EQ(std::strlen(buffer), AxisLabelSize - 1);
    for (std::size_t i = AxisLabelSize; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#');

    EXPECT_EQ(FormatToolLabel(buffer, AxisLabelSize, "(%#+.6f)", -2.0), 11);
    EXPECT_STREQ(buffer, "(-2.000000)");
}

TEST(AxisHandleGeometry, HoldsTheHandlesOfEachAxis) {
    // The sideways offset of the handles that stand around an axis instead of on it.
    const double d = 0.00375;
    struct Case {
        int handle;
        Vec3 expected;
    } cases[] = {
        {1, {0.09, 0, 0}},
        {2, {0.08199999999999999, 0, 0}},
        {5, {0.057999999999999996, 0, 0}},
        {9, {0.025999999999999995, 0, 0}},
        {10, {0.074, 0, d}},
        {11, {0.074, d, 0}},
        {12, {0.074, 0, -d}},
        {13, {0.074, -d, 0}},
        {14, {0.08199999999999999, 0, d}},
        {17, {0.08199999999999999, -d, 0}},
        {18, {0, 0.09, 0}},
        {27, {0, 0.074, d}},
        {28, {d, 0.074, 0}},
        {30, {-d, 0.074, 0}},
        {34, {-d, 0.08199999999999999, 0}},
        {35, {0, 0, 0.09}},
        {42, {0, 0, 0.033999999999999996}},
        {44, {0, d, 0.074}},
        {45, {d, 0, 0.074}},
        {46, {0, -d, 0.074}},
        {51, {-d, 0, 0.08199999999999999}},
    };
    // Each axis has 17 handles, starting at 1, 18 and 35: nine on the axis from 0.09 inwards in
    // steps of 0.008, then four around it at 0.074 and four at 0.082. EXPECT_EQ compares doubles
    // exactly, so literals such as 0.08199999999999999 must not be rounded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(AxisHandleGeometry[c.handle].x, c.expected.x);
        EXPECT_EQ(AxisHandleGeometry[c.handle].y, c.expected.y);
        EXPECT_EQ(AxisHandleGeometry[c.handle].z, c.expected.z);
    }

    // Into a frame turned a quarter about Z, slot 0 left alone.
    PointSlot slots[AxisHandleCount];
    slots[0].p = Vec3{7, 7, 7};
    // The first three numbers are where X lands and the next three where Y lands: (0.09, 0, 0)
    // becomes (0, 0.09, 0), and (0, 0.09, 0) becomes (-0.09, 0, 0).
    const Mat3 quarter{{0, 1, 0, -1, 0, 0, 0, 0, 1}};
    TransformAxisHandles(slots, quarter);
    EXPECT_EQ(slots[0].p.x, 7);
    EXPECT_DOUBLE_EQ(slots[1].p.y, 0.09);
    EXPECT_DOUBLE_EQ(slots[18].p.x, -0.09);
}

TEST(LocalFromWorld, TakesTheParentsPositionRotationScaleAndPivot) {
    ItemSnapshot free{};
    // Without a parent the world position comes back unchanged.
    free.parent = 0;
    Vec3 v = LocalFromWorld(free, Vec3{1, 2, 3});
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.z, 3);

    ItemSnapshot child{};
    child.parent = 0x10000000;
    child.parentWorldPosition = Vec3{10, 0, 0};
    child.parentPivotPosition = Vec3{0, 1, 0};
    child.parentInverseRotationScale = Mat3{{0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5}};
    // The parent's position is subtracted first, giving (4, 2, 0); the matrix halves that to (2,
    // 1, 0); the pivot is added last, giving (2, 2, 0). Adding the pivot before the matrix would
    // make y 1.5.
    v = LocalFromWorld(child, Vec3{14, 2, 0});
    EXPECT_EQ(v.x, 2);
    EXPECT_EQ(v.y, 2);
    EXPECT_EQ(v.z, 0);
}

}  // namespace
