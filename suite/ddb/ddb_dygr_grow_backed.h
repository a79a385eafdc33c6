#pragma once
// Growing a device array within the room reserved for it: the new elements' pages are backed on
// the workers first, so that writing the elements takes no page fault each.
#include "ddb/ddb_dygr_fill_vector.h"

#include <cstddef>

template <typename T>
void dygr_grow_backed(DYGR_FILL_VECTOR<T>& vector, size_t more) {
    const size_t size = vector.size();
    if (size + more <= vector.capacity()) dygr_back_pages(vector.data() + size, more * sizeof(T));
    vector.resize(size + more);
}
