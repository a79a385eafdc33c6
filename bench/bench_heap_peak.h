#pragma once
// Heap bytes in use and their peak, and the allocations made with their bytes, counted by
// replacing the global operator new and delete.
// The replacements hold for the whole program: include this in one source of a bench program.
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

inline std::atomic<int64_t> g_heap_bytes{0};
inline std::atomic<int64_t> g_heap_peak{0};
inline std::atomic<int64_t> g_heap_allocations{0};      // every operator new so far
inline std::atomic<int64_t> g_heap_allocated_bytes{0};  // their usable bytes

// Starts a new peak at the bytes in use now, and returns them.
inline int64_t reset_heap_peak() {
    g_heap_peak = g_heap_bytes.load();
    return g_heap_bytes;
}
inline double heap_mb(int64_t bytes) { return double(bytes) / (1 << 20); }

void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const int64_t usable = int64_t(malloc_usable_size(p));
    ++g_heap_allocations;
    g_heap_allocated_bytes += usable;
    const int64_t now = g_heap_bytes += usable;
    for (int64_t peak = g_heap_peak; now > peak && !g_heap_peak.compare_exchange_weak(peak, now);) {
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    g_heap_bytes -= int64_t(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
