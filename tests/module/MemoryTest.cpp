/*
 * Checks the aligned allocator and its failure injection through the calls alone. Blocks must sit
 * on 16-byte boundaries, and the live count is compared with a starting value, so blocks held
 * elsewhere do not matter. The injection setting outlasts the call that makes it, so a test that
 * arms it either uses it up or sets it back to 0.
 */
#include "module/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(Memory, BlocksAreAlignedAndCounted) {
    int live = LiveAllocations();
    void* blocks[5];
    for (int i = 0; i < 5; ++i) {
        // The sizes 1, 25, 49, 73 and 97 are all odd, so alignment cannot come from the sizes
        // themselves.
        blocks[i] = AllocateAligned(1 + 24 * i);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i]) % 16, 0u);
    }
    EXPECT_EQ(LiveAllocations(), live + 5);
    for (void* b : blocks) FreeAligned(b);
    // Freeing null must not lower the count, or the next check would come out one short.
    FreeAligned(nullptr);
    EXPECT_EQ(LiveAllocations(), live);
    EXPECT_EQ(AllocateAligned(0), nullptr);
}

TEST(Memory, ReallocationKeepsContents) {
    auto* p = static_cast<unsigned char*>(AllocateAligned(40));
    for (int i = 0; i < 40; ++i) p[i] = static_cast<unsigned char>(i);
    auto* q = static_cast<unsigned char*>(ReallocateAligned(p, 400));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q) % 16, 0u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(q[i], i);
    FreeAligned(q);
}

TEST(Memory, InjectedFailureHitsTheChosenCallOnce) {
    FailAllocationAfter(2);
    void* first = AllocateAligned(16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(AllocateAligned(16), nullptr);
    void* third = AllocateAligned(16);
    EXPECT_NE(third, nullptr);
    FreeAligned(first);
    FreeAligned(third);

    // A failed reallocation leaves the old block alone.
    auto* p = static_cast<char*>(AllocateAligned(8));
    std::memcpy(p, "abcdefg", 8);
    FailAllocationAfter(1);
    EXPECT_EQ(ReallocateAligned(p, 64), nullptr);
    EXPECT_STREQ(p, "abcdefg");
    FreeAligned(p);
    FailAllocationAfter(0);
}

// A growth that falls back from reallocation to a fresh block needs two
// failures in a row to fail.
TEST(Memory, InjectedFailureCanLastSeveralCalls) {
    // Calls 2 and 3 fail and call 4 succeeds; a reallocation counts as a call just as an
    // allocation does.
    FailAllocationAfter(2, 2);
    void* first = AllocateAligned(16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(ReallocateAligned(first, 32), nullptr);
    EXPECT_EQ(AllocateAligned(16), nullptr);
    void* fourth = AllocateAligned(16);
    EXPECT_NE(fourth, nullptr);
    FreeAligned(first);
    FreeAligned(fourth);
}

}  // namespace
