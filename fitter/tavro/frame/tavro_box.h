#pragma once
// Boxes of the placement grid with inclusive corners (xmin, ymin) to (xmax, ymax).
#include "ktl_geometry.h"

#include <cstdint>

using TAVRO_BOX = KTL::BBOX<2, int32_t>;

inline TAVRO_BOX tavro_box(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) { return {{xmin, ymin}, {xmax, ymax}}; }

inline bool tavro_box_contains(const TAVRO_BOX& box, int32_t x, int32_t y) {
    return box.m_min_point.x <= x && x <= box.m_max_point.x && box.m_min_point.y <= y && y <= box.m_max_point.y;
}

// In some dimension the maximum lies below the minimum.
inline bool tavro_box_is_empty(const TAVRO_BOX& box) {
    return box.m_max_point.x < box.m_min_point.x || box.m_max_point.y < box.m_min_point.y;
}

// The box of no location: min point (1, 1), max point (0, 0).
inline constexpr TAVRO_BOX TAVRO_EMPTY_BOX{{1, 1}, {0, 0}};
