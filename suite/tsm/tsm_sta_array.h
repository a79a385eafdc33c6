#pragma once
// STA_ARRAY: the vector of the analysis' big per-node and per-edge arrays. Buffers of 2 MB and
// more are aligned to and advised for huge pages, as the level walks read them at random and
// would otherwise miss the TLB on almost every read.
#include "huge_page_memory.h"

#include <cstddef>
#include <vector>

template <class T>
struct STA_HUGE_PAGE_ALLOCATOR {
    using value_type = T;

    STA_HUGE_PAGE_ALLOCATOR() = default;
    template <class U>
    STA_HUGE_PAGE_ALLOCATOR(const STA_HUGE_PAGE_ALLOCATOR<U>&) {}

    T* allocate(size_t n) { return static_cast<T*>(big_buffer_allocate(n * sizeof(T))); }
    void deallocate(T* buffer, size_t n) { big_buffer_free(buffer, n * sizeof(T)); }
    template <class U>
    bool operator==(const STA_HUGE_PAGE_ALLOCATOR<U>&) const { return true; }
};

template <class T>
using STA_ARRAY = std::vector<T, STA_HUGE_PAGE_ALLOCATOR<T>>;
