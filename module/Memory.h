// The module's one allocation function. Every allocation of the module
// (instances, record arrays, tables) goes through it, 16-byte aligned, so
// that tests can make any chosen call fail.
#pragma once

#include <cstddef>

inline constexpr std::size_t AllocationAlignment = 16;

// A block of `size` bytes, 16-byte aligned, or null on failure (also for
// size 0).
void* AllocateAligned(std::size_t size);

// A block of `size` bytes holding the first min(old, new) bytes of `block`,
// or null on failure, in which case `block` is left as it was. A null block
// allocates.
void* ReallocateAligned(void* block, std::size_t size);

// Frees a block of AllocateAligned / ReallocateAligned; null is ignored.
void FreeAligned(void* block);

// Fault injection for tests: the n-th allocation call from now (1 = the
// next) fails, and so do the `times` - 1 calls after it. 0 disarms.
// Reallocation counts as a call.
void FailAllocationAfter(int calls, int times = 1);

// Number of blocks not yet freed.
int LiveAllocations();

// Allocation and reallocation calls made so far, failed ones included, so
// that a test can fail each call of a run in turn.
long AllocationCalls();
