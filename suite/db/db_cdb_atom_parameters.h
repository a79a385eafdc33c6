#pragma once
// CDB_ATOM_PARAMETERS: an atom's numbered parameters (number to 64-bit value) in one heap block,
// numbers sorted and kept apart from the values, so that a look-up reads one short run of
// numbers; none allocates nothing. Copies allocate one exact block. A look-up is inline: callers
// such as the MAC utility read a dozen parameters of one atom in a row.
#include "db/db_assert.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

class CDB_ATOM_PARAMETERS {
public:
    CDB_ATOM_PARAMETERS() = default;
    CDB_ATOM_PARAMETERS(const CDB_ATOM_PARAMETERS& other);
    CDB_ATOM_PARAMETERS& operator=(const CDB_ATOM_PARAMETERS& other);
    ~CDB_ATOM_PARAMETERS();

    // Sets the parameter, adding it when absent.
    void set(uint32_t number, uint64_t value);
    // Whether the parameter is present; its value goes to `value`.
    bool get(uint32_t number, uint64_t* value) const;
    // Reads several numbers in one walk of the block: the value of wanted[k] goes to values[k],
    // and an absent number leaves its value as it was (callers fill in defaults first). The
    // numbers must ascend strictly (checked in debug builds); out of order, some read as absent.
    void get_ascending(const uint32_t* wanted, size_t count, uint64_t* values) const;
    size_t size() const;

private:
    // Count and capacity, then `capacity` numbers (kept an even count), then the values.
    struct BLOCK {
        uint32_t count;
        uint32_t capacity;

        uint32_t* numbers() { return reinterpret_cast<uint32_t*>(this + 1); }
        const uint32_t* numbers() const { return reinterpret_cast<const uint32_t*>(this + 1); }
        uint64_t* values() { return reinterpret_cast<uint64_t*>(numbers() + (capacity + 1) / 2 * 2); }
        const uint64_t* values() const { return reinterpret_cast<const uint64_t*>(numbers() + (capacity + 1) / 2 * 2); }

        static size_t bytes(uint32_t capacity);
        static BLOCK* make(uint32_t capacity);
        // A block of `new_capacity` holding this block's entries.
        BLOCK* copy(uint32_t new_capacity);
    };
    static constexpr uint32_t SCANNED = 16;  // counts up to this are scanned, longer ones searched by halves

    // The position of the number among many, -1 when absent.
    int64_t search(uint32_t number) const;

    BLOCK* m_block = nullptr;
};

// A few numbers are compared four at a time without an early exit, so that look-ups of different
// numbers do not mispredict where the scan ends. The last four may reach past the count into the
// rest of the block (numbers kept an even count, then at least one value), and what lies there is
// masked off.
inline bool CDB_ATOM_PARAMETERS::get(uint32_t number, uint64_t* value) const {
    if (m_block == nullptr) return false;
    const uint32_t count = m_block->count;
    if (count > SCANNED) {
        const int64_t at = search(number);
        if (at < 0) return false;
        *value = m_block->values()[at];
        return true;
    }
    const uint32_t* numbers = m_block->numbers();
    const __m128i wanted = _mm_set1_epi32(static_cast<int>(number));
    uint32_t hits = 0;
    for (uint32_t i = 0; i < count; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(numbers + i));
        hits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted)))) << i;
    }
    hits &= (1u << count) - 1;
    if (hits == 0) return false;
    *value = m_block->values()[std::countr_zero(hits)];
    return true;
}

// Both runs ascend, so one step passes the smaller number, or both where they are equal; the walk
// ends with the block, leaving the wanted numbers above its last as they were.
inline void CDB_ATOM_PARAMETERS::get_ascending(const uint32_t* wanted, size_t count, uint64_t* values) const {
#ifndef NDEBUG
    DB_ASSERT(std::adjacent_find(wanted, wanted + count, [](uint32_t a, uint32_t b) { return a >= b; }) == wanted + count);
#endif
    if (m_block == nullptr) return;
    const uint32_t* numbers = m_block->numbers();
    const uint64_t* held = m_block->values();
    const size_t held_count = m_block->count;
    for (size_t i = 0, k = 0; i < held_count && k < count;) {
        const uint32_t have = numbers[i];
        const uint32_t want = wanted[k];
        if (have == want) values[k] = held[i];
        i += have <= want;
        k += want <= have;
    }
}
