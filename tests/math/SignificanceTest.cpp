/*
 * Checks the masks that tell which components of a triple matter, and the reciprocal that gives 1
 * where a true one would be unusable. Both masks are run on the same figures held as a vector and
 * as angles, and must agree.
 */
#include "math/Significance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Bit 0 stands for the first component, bit 1 for the second and bit 2 for the third: {1e-16, 0,
// -3e-16} has nonZero 5 (1 + 4) but significant 4.
struct MaskCase {
    const char* name;
    Vec3 v;
    unsigned significant;
    unsigned nonZero;
};

const MaskCase MaskCases[] = {
    {"tiny, zero, small", {1e-16, 0, -3e-16}, 4, 5},
    {"all zero", {0, 0, 0}, 0, 0},
    {"negative zero is zero", {-0.0, -0.0, -0.0}, 0, 0},
    {"threshold itself is significant", {ZeroThreshold, -ZeroThreshold, 0}, 3, 3},
    {"just below the threshold", {std::nextafter(ZeroThreshold, 0.0), 0, 0}, 0, 1},
    {"NaN counts", {0, NaN, 0}, 2, 2},
    {"infinity counts", {0, 0, -INFINITY}, 4, 4},
    {"ordinary values", {1, -2, 0.5}, 7, 7},
};

TEST(Significance, MasksOfVec3AndHpb) {
    for (const MaskCase& c : MaskCases) {
        SCOPED_TRACE(c.name);
        const Hpb a = {c.v.x, c.v.y, c.v.z};
        EXPECT_EQ(SignificantMask(c.v), c.significant);
        EXPECT_EQ(SignificantMask(a), c.significant);
        EXPECT_EQ(NonZeroMask(c.v), c.nonZero);
        EXPECT_EQ(NonZeroMask(a), c.nonZero);
    }
}

TEST(Significance, SafeReciprocal) {
    EXPECT_EQ(SafeReciprocal(0.0), 1.0);
    EXPECT_EQ(SafeReciprocal(-0.0), 1.0);
    EXPECT_EQ(SafeReciprocal(4.0), 0.25);
    EXPECT_EQ(SafeReciprocal(-2.0), -0.5);
    EXPECT_EQ(SafeReciprocal(0x1p-1000), 0x1p1000);
    // Subnormal scales whose reciprocal would overflow count as zero.
    EXPECT_EQ(SafeReciprocal(1e-310), 1.0);
    EXPECT_EQ(SafeReciprocal(-0x1p-1074), 1.0);
    // Being subnormal is not enough to count as zero: 2^-1023 has the finite reciprocal 2^1023.
    EXPECT_EQ(SafeReciprocal(0x1p-1023), 0x1p1023);
    EXPECT_TRUE(std::isnan(SafeReciprocal(NaN)));
}

}  // namespace
