#pragma once
// Memory for big arrays and node stores that are read at random: blocks of whole 2 MB pages,
// aligned to and advised for transparent huge pages, so that one TLB entry covers 2 MB instead of
// 4 KB. The advice is only a hint: without huge pages the memory still works.
#include <cstddef>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

inline constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;

// At least `bytes` bytes, rounded up to whole huge pages, not zeroed. Free with std::free.
inline void* huge_page_allocate(size_t bytes) {
    const size_t rounded = (bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    void* block = std::aligned_alloc(HUGE_PAGE_BYTES, rounded);
    if (block == nullptr) throw std::bad_alloc();
    madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

// A buffer of `bytes` bytes, not zeroed: in huge pages from HUGE_PAGE_BYTES on, from the heap
// below. Free with big_buffer_free and the same size.
inline void* big_buffer_allocate(size_t bytes) {
    return bytes < HUGE_PAGE_BYTES ? ::operator new(bytes) : huge_page_allocate(bytes);
}

inline void big_buffer_free(void* buffer, size_t bytes) {
    if (bytes < HUGE_PAGE_BYTES) {
        ::operator delete(buffer);
    } else {
        std::free(buffer);
    }
}
