// The library's memory functions over the process heap, with one retry after compaction.
#include "vtrs2/memory.h"
#include "vtrs2/export.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Each block carries its requested size in front, so GetMemorySize answers exactly what was asked for.
constexpr std::size_t HeaderSize = 16;

// Failure injection is armed by SetAllocationFailures. injectSkip is how many attempts still pass
// before failures start. injectFail is how many attempts will still fail.
std::atomic<int> injectSkip{0};
std::atomic<int> injectFail{0};
std::atomic<int> compactions{0};
// Nesting depth of BeginHeapBatch and EndHeapBatch. It is a plain int, not atomic like the
// counters above.
int batchDepth = 0;

// Each allocation attempt, the retry included, uses up one count. For example, skip 2 and count 1
// let two attempts through and fail the third. While injectFail is 0, the skip counter is left as
// it is.
bool InjectedFailure() {
    if (injectFail.load() <= 0) return false;
    if (injectSkip.load() > 0) {
        --injectSkip;
        return false;
    }
    --injectFail;
    return true;
}

// Handed-out pointers lie HeaderSize bytes past the start of the heap block. This steps back to
// the address that free and realloc need.
std::byte* HeaderOf(const void* block) {
    return static_cast<std::byte*>(const_cast<void*>(block)) - HeaderSize;
}

// Only the first sizeof(size_t) bytes of the header are written. The caller gets the address just
// past the header.
void* Finish(void* raw, std::size_t size) {
    std::memcpy(raw, &size, sizeof size);
    return static_cast<std::byte*>(raw) + HeaderSize;
}

void* TryAllocate(std::size_t size, bool zeroed) {
    // The bound keeps size + HeaderSize from wrapping. A request within 16 bytes of SIZE_MAX fails
    // here instead of getting a tiny block.
    if (size > SIZE_MAX - HeaderSize || InjectedFailure()) return nullptr;
    void* raw = zeroed ? std::calloc(1, size + HeaderSize) : std::malloc(size + HeaderSize);
    return raw ? Finish(raw, size) : nullptr;
}

void* TryReallocate(void* block, std::size_t size) {
    if (size > SIZE_MAX - HeaderSize || InjectedFailure()) return nullptr;
    // realloc moves the header along with the data, and Finish then rewrites the size. On failure
    // the old block is untouched, so the caller's pointer stays valid.
    void* raw = std::realloc(HeaderOf(block), size + HeaderSize);
    return raw ? Finish(raw, size) : nullptr;
}

// An attempt that fails is tried once more after CompactHeap. A single injected failure is
// absorbed this way, so a caller sees failure only when two attempts in a row fail.
template <typename Attempt> void* WithRetry(Attempt attempt) {
    if (void* result = attempt()) return result;
    CompactHeap();
    return attempt();
}

int Allocate(std::size_t size, void** block, bool zeroed) {
    if (!block) return 0;
    void* result = WithRetry([&] { return TryAllocate(size, zeroed); });
    if (!result) return 0;
    *block = result;
    return 1;
}

} // namespace

int AllocMemory(std::size_t size, void** block) {
    return Allocate(size, block, false);
}

int AllocZeroedMemory(std::size_t size, void** block) {
    return Allocate(size, block, true);
}

int ReallocMemory(std::size_t size, void** block) {
    if (!block) return 0;
    // A null block makes the call a plain allocation, with no zeroing.
    if (!*block) return AllocMemory(size, block);
    void* result = WithRetry([&] { return TryReallocate(*block, size); });
    if (!result) return 0;
    *block = result;
    return 1;
}

int FreeMemory(void** block) {
    // Freeing through a pointer that is already null returns 0. A second FreeMemory on the same
    // variable does nothing.
    if (!block || !*block) return 0;
    std::free(HeaderOf(*block));
    *block = nullptr;
    return 1;
}

int FreeMemoryBlock(void* block) {
    return FreeMemory(&block);
}

// This is the size last requested through allocation or reallocation, not the heap's usable size.
std::size_t GetMemorySize(const void* block) {
    if (!block) return 0;
    std::size_t size = 0;
    std::memcpy(&size, HeaderOf(block), sizeof size);
    return size;
}

void CompactHeap() {
    malloc_trim(0);
    // Every compaction is counted: retries, batch ends and direct calls.
    ++compactions;
}

void BeginHeapBatch() {
    ++batchDepth;
}

void EndHeapBatch() {
    // An EndHeapBatch with no open batch is ignored, so the depth never goes negative.
    if (batchDepth <= 0) return;
    // Only the outermost batch compacts; inner ones would compact over and over.
    if (--batchDepth == 0) CompactHeap();
}

// For tests, declared in tests/support/testing/vtrs2/memory_testing.h.
VTRS2_API void SetAllocationFailures(int skip, int count) {
    injectSkip = skip;
    injectFail = count;
}

VTRS2_API int GetHeapCompactionCount() {
    return compactions.load();
}
