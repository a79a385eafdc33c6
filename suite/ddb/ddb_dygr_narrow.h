#pragma once
// Narrowing of the fields the device's compact records hold in 16 bits.
#include <cstdint>
#include <limits>
#include <stdexcept>

// Throws std::length_error naming `what` when the value does not fit.
inline uint16_t dygr_narrow16(int64_t value, const char* what) {
    if (value < 0 || value > std::numeric_limits<uint16_t>::max()) throw std::length_error(what);
    return static_cast<uint16_t>(value);
}
