#pragma once
// Budget arithmetic of the timing tamer: sums are formed in 64 bits and brought back into the
// int32 picoseconds of the records, saturated at the edges instead of wrapping.
#include <climits>
#include <cstdint>

inline int32_t irtt_saturate(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}
