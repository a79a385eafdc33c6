#pragma once
// STA_ARRAY: the vector of the analysis' big per-node and per-edge arrays. Buffers of 2 MB and
// more are aligned to and advised for huge pages, as the level walks read them at random and
// would otherwise miss the TLB on almost every read.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include <sys/mman.h>

template <class T>
struct STA_HUGE_PAGE_ALLOCATOR {
    using value_type = T;
    static constexpr size_t HUGE_PAGE = size_t(2) << 20;

    STA_HUGE_PAGE_ALLOCATOR() = default;
    template <class U>
    STA_HUGE_PAGE_ALLOCATOR(const STA_HUGE_PAGE_ALLOCATOR<U>&) {}

    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < HUGE_PAGE) return static_cast<T*>(::operator new(bytes));
        const size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        void* buffer = std::aligned_alloc(HUGE_PAGE, rounded);
        if (buffer == nullptr) throw std::bad_alloc();
        madvise(buffer, rounded, MADV_HUGEPAGE);  // advice only: without it the buffer still works
        return static_cast<T*>(buffer);
    }
    void deallocate(T* buffer, size_t n) {
        if (n * sizeof(T) < HUGE_PAGE) {
            ::operator delete(buffer);
        } else {
            std::free(buffer);
        }
    }
    template <class U>
    bool operator==(const STA_HUGE_PAGE_ALLOCATOR<U>&) const { return true; }
};

template <class T>
using STA_ARRAY = std::vector<T, STA_HUGE_PAGE_ALLOCATOR<T>>;
