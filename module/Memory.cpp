/*
 * Allocates aligned blocks with a hidden size header in front, and keeps counters that let tests
 * inject failures and detect leaks. Callers hold the address after the header, so blocks must be
 * released through FreeAligned.
 */
#include "module/Memory.h"

#include <cstdlib>
#include <cstring>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

// A header before each block keeps its size, so that a reallocation can copy
// and the block stays 16-byte aligned.
struct alignas(AllocationAlignment) BlockHeader {
    std::size_t size;
};
// Keeps header + 1 on a 16-byte boundary.
static_assert(sizeof(BlockHeader) == AllocationAlignment);

// 0 is disarmed, 1 means failing now, and more counts down.
int failCountdown = 0;
int failTimes = 0;
int liveCount = 0;
long callCount = 0;

// After FailAllocationAfter(3, 2), two calls pass (3, 2, 1), the next two fail, and the countdown
// returns to 0.
bool InjectedFailure() {
    ++callCount;
    if (failCountdown == 0) return false;
    if (failCountdown > 1) {
        --failCountdown;
        return false;
    }
    if (--failTimes <= 0) failCountdown = 0;
    return true;
}

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

void* RawAllocate(std::size_t size) {
    // Rejects sizes whose header and rounding would wrap around.
    if (size == 0 || size > static_cast<std::size_t>(-1) - 2 * sizeof(BlockHeader)) return nullptr;
    // Rounded up to a multiple of the alignment for aligned_alloc: 20 bytes become 48.
    std::size_t total = (size + sizeof(BlockHeader) + AllocationAlignment - 1) / AllocationAlignment * AllocationAlignment;
#if defined(_WIN32)
    void* raw = _aligned_malloc(total, AllocationAlignment);
#else
    void* raw = std::aligned_alloc(AllocationAlignment, total);
#endif
    if (!raw) return nullptr;
    BlockHeader* header = static_cast<BlockHeader*>(raw);
    header->size = size;
    ++liveCount;
    return header + 1;
}

}  // namespace

void* AllocateAligned(std::size_t size) {
    if (InjectedFailure()) return nullptr;
    return RawAllocate(size);
}

void* ReallocateAligned(void* block, std::size_t size) {
    if (InjectedFailure()) return nullptr;
    void* fresh = RawAllocate(size);
    if (!fresh) return nullptr;
    if (block) {
        std::size_t old = HeaderOf(block)->size;
        std::memcpy(fresh, block, old < size ? old : size);
        // Freed only after the copy, so a failure leaves the old block intact.
        FreeAligned(block);
    }
    return fresh;
}

void FreeAligned(void* block) {
    if (!block) return;
    --liveCount;
#if defined(_WIN32)
    _aligned_free(HeaderOf(block));
#else
    std::free(HeaderOf(block));
#endif
}

void FailAllocationAfter(int calls, int times) {
    failCountdown = calls > 0 && times > 0 ? calls : 0;
    failTimes = times;
}

int LiveAllocations() { return liveCount; }

long AllocationCalls() { return callCount; }
