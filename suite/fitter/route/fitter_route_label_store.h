#pragma once
// The labels of route searches by element (fitter_route_search.h), kept one of two ways:
// - dense: an array as long as the routing graph on zero pages (fitter_route_zeroed_array.h),
//   which any number of searches of boxes apart share;
// - sparse: an open-addressing table of the elements one search labels, for a search that runs
//   beside others in the same box (a worker helping a net with its sinks). It takes memory for
//   the elements of the largest search it served, not for the die.
// A label record starts with its 32-bit stamp; a record is current while the stamp, its lowest
// bit ignored, is the search generation's open stamp (`begin_generation`), and reads all zero
// (never labelled) otherwise. A sparse table treats every slot whose record is not current as
// free, so a new generation needs no clearing. A reference a non-const look-up returns stays valid
// until the next non-const look-up of an element not labelled in the current generation.
#include "fitter/route/fitter_route_zeroed_array.h"

#include <cstddef>
#include <cstdint>
#include <vector>

template <class T>
class ROUTE_LABEL_STORE {
public:
    ROUTE_LABEL_STORE(size_t elements, bool sparse) : m_dense(sparse ? 0 : elements) {
        if (sparse) m_slots.resize(FIRST_SLOTS);
    }

    bool is_sparse() const { return !m_slots.empty(); }
    // The generation whose labels are current from now on (a dense array, which searches share,
    // reads the stamps alone).
    void begin_generation(uint32_t open_stamp) {
        if (m_slots.empty()) return;
        m_open_stamp = open_stamp;
        m_claimed = 0;
    }
    T& operator[](size_t node) { return m_slots.empty() ? m_dense[node] : claim(uint32_t(node)); }
    const T& operator[](size_t node) const { return m_slots.empty() ? m_dense[node] : find(uint32_t(node)); }
    // Every label becomes stale; the memory goes back.
    void release() {
        if (m_slots.empty()) m_dense.zero();
        else std::vector<SLOT>(FIRST_SLOTS).swap(m_slots);
        m_claimed = 0;
    }
    // A sparse table of more slots than this gives its memory back (as `release`), so that one
    // large search does not hold it for the rest of the routing.
    void release_if_above(size_t slots) {
        if (m_slots.size() > slots) release();
    }

private:
    struct SLOT {
        uint32_t node = 0;
        T label{};
    };
    static constexpr size_t FIRST_SLOTS = 1024;  // a power of two
    bool is_current(const SLOT& slot) const { return (slot.label.stamp | 1) == (m_open_stamp | 1); }
    size_t first_slot(uint32_t node) const { return (uint64_t(node) * 0x9E3779B97F4A7C15ull >> 32) & (m_slots.size() - 1); }
    const T& find(uint32_t node) const {
        for (size_t at = first_slot(node);; at = (at + 1) & (m_slots.size() - 1)) {
            const SLOT& slot = m_slots[at];
            if (!is_current(slot)) return NEVER_LABELLED;
            if (slot.node == node) return slot.label;
        }
    }
    // The element's current slot, else the first free slot of its probe sequence, taken for it
    // with a zero record.
    T& claim(uint32_t node) {
        for (size_t at = first_slot(node);; at = (at + 1) & (m_slots.size() - 1)) {
            SLOT& slot = m_slots[at];
            if (is_current(slot)) {
                if (slot.node == node) return slot.label;
                continue;
            }
            if (slot.node != node || slot.label.stamp != 0) {
                if (2 * ++m_claimed > m_slots.size()) return grow_and_claim(node);
                slot.node = node;
                slot.label = T{};
            }
            return slot.label;
        }
    }
    // Doubles the table, keeping the current records.
    T& grow_and_claim(uint32_t node) {
        std::vector<SLOT> old(m_slots.size() * 2);
        old.swap(m_slots);
        m_claimed = 0;
        for (const SLOT& slot : old)
            if (is_current(slot)) claim(slot.node) = slot.label;
        return claim(node);
    }

    ROUTE_ZEROED_ARRAY<T> m_dense;
    std::vector<SLOT> m_slots;  // sparse: a power of two of them
    size_t m_claimed = 0;       // slots taken in this generation
    uint32_t m_open_stamp = 0;
    static inline const T NEVER_LABELLED{};
};
