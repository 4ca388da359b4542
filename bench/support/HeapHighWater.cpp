/*
 * Replaces the C library's allocation functions with ones that count the heap in two shared
 * atomics, the bytes held and their highest value. An allocation goes to glibc's own entry point
 * and is then counted by the block's usable size, which may exceed the size asked for; free
 * subtracts that same usable size, so the two balance.
 */
#include "HeapHighWater.h"

#include <malloc.h>

#include <atomic>

extern "C" {
// The glibc functions behind the public names; calling malloc from the malloc below would recurse
// without end.
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};

void counted(void* block)
{
    if (!block) return;
    const std::size_t now = held.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) +
                            malloc_usable_size(block);
    std::size_t highest = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads highest, so the loop ends once this thread has stored its value or
    // another has stored one at least as high.
    while (now > highest && !peak.compare_exchange_weak(highest, now, std::memory_order_relaxed)) {
    }
}

void released(void* block)
{
    if (block) held.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size)
{
    void* block = __libc_malloc(size);
    counted(block);
    return block;
}

void free(void* block)
{
    released(block);
    __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size)
{
    void* block = __libc_calloc(count, size);
    counted(block);
    return block;
}

void* realloc(void* block, std::size_t size)
{
    // The old size has to be read now, as the block may be gone after the resize: growing 104
    // usable bytes to 200 takes off 104, then adds 200.
    released(block);
    void* moved = __libc_realloc(block, size);
    // A failed resize leaves the old block in place; a resize to nothing frees it.
    counted(moved ? moved : (size != 0 ? block : nullptr));
    return moved;
}

void* memalign(std::size_t alignment, std::size_t size)
{
    void* block = __libc_memalign(alignment, size);
    counted(block);
    return block;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    void* block = memalign(alignment, size);
    if (!block) return 12;  // ENOMEM
    *result = block;
    return 0;
}

}  // extern "C"

namespace sorvane::bench {

std::size_t heapBytesResettingPeak()
{
    const std::size_t now = held.load();
    peak.store(now);
    return now;
}

std::size_t heapPeakBytes() { return peak.load(); }

}  // namespace sorvane::bench
