#pragma once
// Numbers distinct word strings (MAC merge signatures and keys) from 0 in order of first
// appearance. The words of every string live in one pool and an open-addressing table of string
// numbers finds them by hash: a look-up allocates nothing, and a new string only grows the pool.
#include <cstddef>
#include <cstdint>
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

    std::vector<uintptr_t> m_pool;
    std::vector<size_t> m_starts{0};  // string k: m_pool[m_starts[k], m_starts[k + 1])
    std::vector<uint64_t> m_hashes;   // by string number
    std::vector<int> m_slots;         // -1 or a string number; a power of two long, at most half full
};
