/*
 * Keeps parameters as two parallel runs in one malloc'd block that the object owns alone: entry i
 * of the numbers belongs to entry i of the values. `set` finds the place by binary search, grows a
 * full block and shifts both runs. `search` relies on the strictly ascending order that `set`
 * keeps.
 */
#include "db/db_cdb_atom_parameters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

size_t CDB_ATOM_PARAMETERS::BLOCK::bytes(uint32_t capacity) {
    // The numbers take an even count of slots so that the 64-bit values start on an 8-byte
    // boundary: capacity 5 needs 8 + 24 + 40 = 72 bytes.
    return sizeof(BLOCK) + (capacity + 1) / 2 * 2 * sizeof(uint32_t) + capacity * sizeof(uint64_t);
}

CDB_ATOM_PARAMETERS::BLOCK* CDB_ATOM_PARAMETERS::BLOCK::make(uint32_t capacity) {
    auto* block = static_cast<BLOCK*>(std::malloc(bytes(capacity)));
    if (block == nullptr) throw std::bad_alloc();
    block->count = 0;
    block->capacity = capacity;
    return block;
}

// `new_capacity` must be at least `count`. The runs are copied separately because where the values
// start depends on the capacity.
CDB_ATOM_PARAMETERS::BLOCK* CDB_ATOM_PARAMETERS::BLOCK::copy(uint32_t new_capacity) {
    BLOCK* made = make(new_capacity);
    made->count = count;
    std::memcpy(made->numbers(), numbers(), count * sizeof(uint32_t));
    std::memcpy(made->values(), values(), count * sizeof(uint64_t));
    return made;
}

CDB_ATOM_PARAMETERS::CDB_ATOM_PARAMETERS(const CDB_ATOM_PARAMETERS& other) {
    if (other.m_block != nullptr && other.m_block->count != 0) m_block = other.m_block->copy(other.m_block->count);
}

CDB_ATOM_PARAMETERS& CDB_ATOM_PARAMETERS::operator=(const CDB_ATOM_PARAMETERS& other) {
    if (this != &other) {
        // Copying first leaves this object unchanged if the allocation throws; after the swap the
        // old block is freed with `copy`.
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
        // The old block is gone, so its pointer must be replaced; `at` is an index and still
        // holds.
        numbers = m_block->numbers();
    }
    uint64_t* values = m_block->values();
    // With 3, 7, 9 held, setting 5 gives `at` 1 and moves two entries up.
    std::memmove(numbers + at + 1, numbers + at, (count - at) * sizeof(uint32_t));
    std::memmove(values + at + 1, values + at, (count - at) * sizeof(uint64_t));
    numbers[at] = number;
    values[at] = value;
    m_block->count = count + 1;
}

// Needs a block: `get` calls it only after its null check.
int64_t CDB_ATOM_PARAMETERS::search(uint32_t number) const {
    const uint32_t* numbers = m_block->numbers();
    const uint32_t* end = numbers + m_block->count;
    const uint32_t* at = std::lower_bound(numbers, end, number);
    return at != end && *at == number ? at - numbers : -1;
}
