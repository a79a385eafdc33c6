#pragma once
// Zero-filled bit arrays without a header: bit k is bit k mod 8 of byte k / 8, and the owner
// keeps the bit count.
#include <cstdint>

constexpr uint32_t tavro_zeroed_bits_bytes(uint32_t bit_count) {
    return static_cast<uint32_t>((uint64_t{bit_count} + 7) / 8);
}

inline uint8_t* tavro_alloc_zeroed_bits(uint32_t bit_count) {
    return new uint8_t[tavro_zeroed_bits_bytes(bit_count)]();
}

inline void tavro_free_zeroed_bits(uint8_t* bits) { delete[] bits; }
