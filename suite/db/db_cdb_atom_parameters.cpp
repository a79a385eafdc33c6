#include "db/db_cdb_atom_parameters.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include <emmintrin.h>

// The block: count and capacity, then `capacity` numbers, then (8-byte aligned) the values.
struct CDB_ATOM_PARAMETERS::BLOCK {
    uint32_t count;
    uint32_t capacity;

    uint32_t* numbers() { return reinterpret_cast<uint32_t*>(this + 1); }
    uint64_t* values() { return reinterpret_cast<uint64_t*>(numbers() + (capacity + 1) / 2 * 2); }

    static size_t bytes(uint32_t capacity) {
        return sizeof(BLOCK) + (capacity + 1) / 2 * 2 * sizeof(uint32_t) + capacity * sizeof(uint64_t);
    }
    static BLOCK* make(uint32_t capacity) {
        auto* block = static_cast<BLOCK*>(std::malloc(bytes(capacity)));
        if (block == nullptr) throw std::bad_alloc();
        block->count = 0;
        block->capacity = capacity;
        return block;
    }
    // A block of `capacity` holding this block's entries.
    BLOCK* copy(uint32_t new_capacity) {
        BLOCK* made = make(new_capacity);
        made->count = count;
        std::memcpy(made->numbers(), numbers(), count * sizeof(uint32_t));
        std::memcpy(made->values(), values(), count * sizeof(uint64_t));
        return made;
    }
};

CDB_ATOM_PARAMETERS::CDB_ATOM_PARAMETERS(const CDB_ATOM_PARAMETERS& other) {
    if (other.m_block != nullptr && other.m_block->count != 0) m_block = other.m_block->copy(other.m_block->count);
}

CDB_ATOM_PARAMETERS& CDB_ATOM_PARAMETERS::operator=(const CDB_ATOM_PARAMETERS& other) {
    if (this != &other) {
        CDB_ATOM_PARAMETERS copy(other);
        std::swap(m_block, copy.m_block);
    }
    return *this;
}

CDB_ATOM_PARAMETERS::~CDB_ATOM_PARAMETERS() { std::free(m_block); }

size_t CDB_ATOM_PARAMETERS::size() const { return m_block ? m_block->count : 0; }

void CDB_ATOM_PARAMETERS::set(uint32_t number, uint64_t value) {
    const uint32_t count = m_block ? m_block->count : 0;
    uint32_t* numbers = m_block ? m_block->numbers() : nullptr;
    const auto at = static_cast<uint32_t>(std::lower_bound(numbers, numbers + count, number) - numbers);
    if (at < count && numbers[at] == number) {
        m_block->values()[at] = value;
        return;
    }
    if (m_block == nullptr || count == m_block->capacity) {
        BLOCK* grown = m_block ? m_block->copy(std::max<uint32_t>(4, 2 * count)) : BLOCK::make(4);
        std::free(m_block);
        m_block = grown;
        numbers = m_block->numbers();
    }
    uint64_t* values = m_block->values();
    std::memmove(numbers + at + 1, numbers + at, (count - at) * sizeof(uint32_t));
    std::memmove(values + at + 1, values + at, (count - at) * sizeof(uint64_t));
    numbers[at] = number;
    values[at] = value;
    m_block->count = count + 1;
}

// A few numbers are compared four at a time without an early exit, so that look-ups of different
// numbers do not mispredict where the scan ends; many are searched by halves. The last four may
// reach past the count into the rest of the block (numbers kept an even count, then at least one
// value), and what lies there is masked off.
bool CDB_ATOM_PARAMETERS::get(uint32_t number, uint64_t* value) const {
    constexpr uint32_t SCANNED = 16;
    if (m_block == nullptr) return false;
    const uint32_t count = m_block->count;
    const uint32_t* numbers = m_block->numbers();
    int64_t found = -1;
    if (count <= SCANNED) {
        const __m128i wanted = _mm_set1_epi32(static_cast<int>(number));
        uint32_t hits = 0;
        for (uint32_t i = 0; i < count; i += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(numbers + i));
            hits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted)))) << i;
        }
        hits &= (1u << count) - 1;
        if (hits != 0) found = std::countr_zero(hits);
    } else if (const uint32_t* at = std::lower_bound(numbers, numbers + count, number); at != numbers + count && *at == number) {
        found = at - numbers;
    }
    if (found < 0) return false;
    *value = m_block->values()[found];
    return true;
}
