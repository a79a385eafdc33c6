#pragma once
// Narrowing of the fields the device's compact records hold in fewer bits.
#include <cstdint>
#include <stdexcept>

// Throws std::length_error naming `what` when the value does not fit a field of BITS bits
// (signed when SIGNED); returns it otherwise.
template <int BITS, bool SIGNED = false>
int64_t dygr_narrow_bits(int64_t value, const char* what) {
    static_assert(BITS > 0 && BITS < 63);
    constexpr int64_t low = SIGNED ? -(int64_t(1) << (BITS - 1)) : 0;
    constexpr int64_t high = SIGNED ? (int64_t(1) << (BITS - 1)) - 1 : (int64_t(1) << BITS) - 1;
    if (value < low || value > high) throw std::length_error(what);
    return value;
}

inline uint16_t dygr_narrow16(int64_t value, const char* what) { return static_cast<uint16_t>(dygr_narrow_bits<16>(value, what)); }
