#pragma once
// Growing a device array within the room reserved for it: the new elements' pages are backed on
// the workers first, so that writing the elements takes no page fault each.
#include "ddb/ddb_dygr_fill_vector.h"

#include <cstddef>

// Advises huge pages for the whole 2 MB pages of a fresh block, where the kernel holds enough
// free 2 MB blocks for them: compacting memory to make them would cost more than the TLB misses
// they save. Does nothing for smaller blocks.
void dygr_advise_huge_pages(void* data, size_t bytes);

// Room for a device array that grows by dygr_grow_backed, advised for huge pages before any of it
// is touched.
template <typename T>
void dygr_reserve_room(DYGR_FILL_VECTOR<T>& vector, size_t size) {
    if (size <= vector.capacity()) return;
    vector.reserve(size);
    dygr_advise_huge_pages(vector.data(), vector.capacity() * sizeof(T));
}

template <typename T>
void dygr_grow_backed(DYGR_FILL_VECTOR<T>& vector, size_t more) {
    const size_t size = vector.size();
    if (size + more <= vector.capacity()) dygr_back_pages(vector.data() + size, more * sizeof(T));
    vector.resize(size + more);
}
