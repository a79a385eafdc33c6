#pragma once
// A map from 32-bit ids (routing elements, locations) to small values for the placer's working
// state: open addressing with linear probing in one array, sized up front for the entries the
// caller expects, so that inserting and erasing allocate nothing until it holds more than that.
#include "prefetch_line.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

template <class VALUE>
class PLACER_FLAT_MAP {
public:
    // Room for `expected` entries before the table grows.
    explicit PLACER_FLAT_MAP(size_t expected = 0) { m_slots.resize(std::bit_ceil(std::max<size_t>(16, 2 * expected))); }

    const VALUE* find(uint32_t key) const {
        for (size_t i = home(key);; i = next(i)) {
            if (!m_slots[i].used) return nullptr;
            if (m_slots[i].key == key) return &m_slots[i].value;
        }
    }
    VALUE* find(uint32_t key) { return const_cast<VALUE*>(static_cast<const PLACER_FLAT_MAP*>(this)->find(key)); }

    // The key's value, made (value-initialised) when missing.
    VALUE& operator[](uint32_t key) {
        if (2 * (m_size + 1) > m_slots.size()) grow();
        size_t i = home(key);
        for (; m_slots[i].used; i = next(i))
            if (m_slots[i].key == key) return m_slots[i].value;
        m_slots[i] = {key, true, VALUE{}};
        ++m_size;
        return m_slots[i].value;
    }

    // Removes the key when present; the entries after it in its run move back into the gap.
    void erase(uint32_t key) {
        size_t gap = home(key);
        for (; m_slots[gap].key != key; gap = next(gap))
            if (!m_slots[gap].used) return;
        if (!m_slots[gap].used) return;
        for (size_t i = next(gap); m_slots[i].used; i = next(i))
            if (((i - home(m_slots[i].key)) & mask()) >= ((i - gap) & mask())) {
                m_slots[gap] = m_slots[i];
                gap = i;
            }
        m_slots[gap].used = false;
        --m_size;
    }

    size_t size() const { return m_size; }
    // Asks for the cache line where the search for the key starts.
    void prefetch(uint32_t key) const { prefetch_line(&m_slots[home(key)]); }

private:
    struct SLOT {
        uint32_t key = 0;
        bool used = false;
        VALUE value{};
    };
    size_t mask() const { return m_slots.size() - 1; }
    size_t next(size_t i) const { return (i + 1) & mask(); }
    // Fibonacci hashing: ids that follow each other land far apart.
    size_t home(uint32_t key) const { return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(m_slots.size()))); }
    void grow() {
        std::vector<SLOT> old(m_slots.size() * 2);
        old.swap(m_slots);
        m_size = 0;
        for (const SLOT& slot : old)
            if (slot.used) (*this)[slot.key] = slot.value;
    }

    std::vector<SLOT> m_slots;
    size_t m_size = 0;
};
