#pragma once
// Integer points and inclusive bounding boxes of the template library, typed by the coordinate
// space they live in.
#include <compare>
#include <tuple>

namespace KTL {

struct DEFAULT_COORDINATE_SPACE {};

template <int Dimensions, class T, class Space = DEFAULT_COORDINATE_SPACE>
struct POINT;

template <class T, class Space>
struct POINT<2, T, Space> {
    T x{};
    T y{};

    constexpr auto operator<=>(const POINT&) const = default;
    auto ktl_members() const { return std::tie(x, y); }
};

// Both corners are inside the box: a box one cell wide has equal x coordinates.
template <int Dimensions, class T, class Space = DEFAULT_COORDINATE_SPACE>
struct BBOX {
    POINT<Dimensions, T, Space> m_min_point{};
    POINT<Dimensions, T, Space> m_max_point{};

    constexpr auto operator<=>(const BBOX&) const = default;
    auto ktl_members() const { return std::tie(m_min_point, m_max_point); }
};

}  // namespace KTL
