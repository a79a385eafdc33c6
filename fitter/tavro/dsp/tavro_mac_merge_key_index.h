#pragma once
// Numbers distinct word strings (MAC merge signatures and keys) from 0 in order of first
// appearance. The words of every string live in one pool and an open-addressing table of string
// numbers finds them by hash: a look-up allocates nothing, and a new string only grows the pool.
// Defined here, inline, as the grouping's inner step.
#include "ktl_ops.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

class TAVRO_MAC_MERGE_KEY_INDEX {
public:
    // The number of the string, and whether it is new (then numbered size() - 1).
    std::pair<int, bool> find_or_add(const uintptr_t* words, size_t size);
    size_t size() const { return m_hashes.size(); }

private:
    // Hashes the words in four independent lanes, so that the multiplications of neighbouring
    // words overlap instead of each waiting on the one before; the lanes are mixed at the end.
    static uint64_t hash(const uintptr_t* words, size_t size);
    bool holds(int number, uint64_t hash, const uintptr_t* words, size_t size) const;
    // Doubles the table and places every string again.
    void grow();

    static constexpr int NO_STRING = -1;
    static constexpr size_t FIRST_SLOTS = 64;

    std::vector<uintptr_t> m_pool;
    std::vector<size_t> m_starts{0};  // string k: m_pool[m_starts[k], m_starts[k + 1])
    std::vector<uint64_t> m_hashes;   // by string number
    std::vector<int> m_slots;         // NO_STRING or a string number; a power of two long, at most half full
};

inline uint64_t TAVRO_MAC_MERGE_KEY_INDEX::hash(const uintptr_t* words, size_t size) {
    constexpr uint64_t M = 0x9E3779B97F4A7C15ull;
    uint64_t lanes[4] = {size, 1, 2, 3};
    size_t i = 0;
    for (; i + 4 <= size; i += 4)
        for (size_t lane = 0; lane < 4; ++lane) lanes[lane] = (lanes[lane] ^ words[i + lane]) * M;
    for (size_t lane = 0; i < size; ++i, ++lane) lanes[lane] = (lanes[lane] ^ words[i]) * M;
    return hash_combine64(hash_combine64(lanes[0], lanes[1]), hash_combine64(lanes[2], lanes[3]));
}

inline bool TAVRO_MAC_MERGE_KEY_INDEX::holds(int number, uint64_t hash, const uintptr_t* words, size_t size) const {
    const auto k = static_cast<size_t>(number);
    const size_t start = m_starts[k];
    // memcmp takes no null pointer, which an empty string may have.
    return m_hashes[k] == hash && m_starts[k + 1] - start == size &&
           (size == 0 || std::memcmp(words, m_pool.data() + start, size * sizeof(uintptr_t)) == 0);
}

inline std::pair<int, bool> TAVRO_MAC_MERGE_KEY_INDEX::find_or_add(const uintptr_t* words, size_t size) {
    if (2 * (m_hashes.size() + 1) > m_slots.size()) grow();
    const uint64_t h = hash(words, size);
    const size_t mask = m_slots.size() - 1;
    size_t slot = static_cast<size_t>(h) & mask;
    for (; m_slots[slot] != NO_STRING; slot = (slot + 1) & mask)
        if (holds(m_slots[slot], h, words, size)) return {m_slots[slot], false};
    const int number = static_cast<int>(m_hashes.size());
    m_slots[slot] = number;
    m_hashes.push_back(h);
    m_pool.insert(m_pool.end(), words, words + size);
    m_starts.push_back(m_pool.size());
    return {number, true};
}

inline void TAVRO_MAC_MERGE_KEY_INDEX::grow() {
    m_slots.assign(std::max(FIRST_SLOTS, 2 * m_slots.size()), NO_STRING);
    const size_t mask = m_slots.size() - 1;
    for (size_t k = 0; k < m_hashes.size(); ++k) {
        size_t slot = static_cast<size_t>(m_hashes[k]) & mask;
        while (m_slots[slot] != NO_STRING) slot = (slot + 1) & mask;
        m_slots[slot] = static_cast<int>(k);
    }
}
