#pragma once
// KTL::STRONG_ID: an integer id typed by the space it numbers, so that ids of different spaces
// do not mix. `Invalid` is the value that names no element of the space.
#include <compare>
#include <cstdint>
#include <tuple>

namespace KTL {

template <class Space, class Int = int, long long Invalid = -1>
struct STRONG_ID {
    using underlying_type = Int;
    static constexpr Int invalid_value = static_cast<Int>(Invalid);

    Int value = invalid_value;

    constexpr STRONG_ID() = default;
    constexpr explicit STRONG_ID(Int v) : value(v) {}

    constexpr bool is_valid() const { return value != invalid_value; }
    constexpr auto operator<=>(const STRONG_ID&) const = default;
    auto ktl_members() const { return std::tie(value); }
};

}  // namespace KTL
