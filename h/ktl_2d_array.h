/*
 * Keeps all rows in one vector and maps each index pair to a flat offset.
 */
#pragma once
// KTL_2D_ARRAY<T>: a dense two-dimensional array, element (i, j) at i × second extent + j.
#include "ktl_tie.h"

#include <vector>

template <typename T>
struct KTL_2D_ARRAY {
    int m_first_extent = 0;
    int m_second_extent = 0;
    std::vector<T> m_elements;

    KTL_2D_ARRAY() = default;
    // Elements start value-initialised. The extents are widened before multiplying, so the product
    // is not computed in int.
    KTL_2D_ARRAY(int first_extent, int second_extent)
        : m_first_extent(first_extent), m_second_extent(second_extent),
          m_elements(size_t(first_extent) * size_t(second_extent)) {}

    // With a second extent of 4, element (2, 1) is at 2 × 4 + 1 = 9. Indices are not checked.
    T& operator()(int i, int j) { return m_elements[size_t(i) * size_t(m_second_extent) + size_t(j)]; }
    const T& operator()(int i, int j) const { return m_elements[size_t(i) * size_t(m_second_extent) + size_t(j)]; }
    KTL_TIE(m_first_extent, m_second_extent, m_elements)
};
