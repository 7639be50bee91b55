/*
 * Replaces the C allocation functions and the global operator new and delete with versions that
 * count a call and then pass it to glibc's own allocator. Both counters go up before the
 * allocation is tried, so a request that fails is counted too. Since every block comes from the
 * one glibc heap, a single __libc_free can release it, whichever function or operator handed it
 * out.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's own allocator under the names it keeps for code that replaces malloc.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<uint64_t> allocations{0};
// Plain data, initialised at compile time: no allocation of its own, whichever thread counts first.
thread_local uint64_t threadAllocations = 0;

void count() {
    // Relaxed order is enough: the counter publishes no other data, and fetch_add loses no
    // increment when threads allocate at once.
    allocations.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocations;
}

void* alignedNew(size_t size, std::align_val_t alignment) {
    count();
    // operator new must return a non-null pointer even for zero bytes, so a size of 0 asks for 1.
    void* p = __libc_memalign(static_cast<size_t>(alignment), size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* plainNew(size_t size) {
    count();
    void* p = __libc_malloc(size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

namespace tarnix::bench {

uint64_t heapAllocations() { return allocations.load(std::memory_order_relaxed); }
uint64_t threadHeapAllocations() { return threadAllocations; }

}  // namespace tarnix::bench

extern "C" {

void* malloc(size_t size) {
    count();
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
    count();
    return __libc_calloc(n, size);
}

void* realloc(void* p, size_t size) {
    // Counts calls, not new blocks: a realloc that shrinks a block or grows it in place adds one
    // as well.
    count();
    return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    count();
    void* p = __libc_memalign(alignment, size);
    // The error is the return value, and *out keeps its old value.
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}

// Not counted, so the counters only rise and the difference of two readings is the number of
// allocations between them.
void free(void* p) { __libc_free(p); }

}  // extern "C"

// operator new goes to glibc directly, so that each C++ allocation is counted once.
void* operator new(size_t size) { return plainNew(size); }
void* operator new[](size_t size) { return plainNew(size); }
// Does not go through plainNew, whose bad_alloc would end the program at noexcept; a null from
// glibc is the result.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    count();
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    count();
    return __libc_malloc(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t a) { return alignedNew(size, a); }
void* operator new[](size_t size, std::align_val_t a) { return alignedNew(size, a); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
