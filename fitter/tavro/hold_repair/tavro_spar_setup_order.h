#pragma once
// The setup criticality order of arc records and the bounded heap that keeps the most critical
// candidates of one walk over the timing edges.
#include "hold_repair/tavro_ir_utils.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// Whether arc a (into iterm ia) is more critical than arc b (into ib): the smaller normalised
// setup slack, then the larger maximum delay, then the smaller hold slack, then the smaller
// logical port, so that the choice does not depend on the order the arcs come in.
bool spar_more_setup_critical(const ARC_INFO& a, const CDB_ATOM_ITERM* ia, const ARC_INFO& b, const CDB_ATOM_ITERM* ib);

// Keeps the `limit` most critical iterms pushed (every one when limit is negative) in a max-heap
// of at most limit + 1 entries whose top is the least critical kept. RECORD_OF maps an iterm to
// its record: `const ARC_INFO& (CDB_ATOM_ITERM*)`.
template <typename RECORD_OF>
class SPAR_SETUP_CANDIDATES {
public:
    SPAR_SETUP_CANDIDATES(int limit, RECORD_OF record_of) : m_limit(limit), m_record_of(std::move(record_of)) {
        constexpr int RESERVED_AT_MOST = 1 << 16;
        if (limit >= 0) m_heap.reserve(static_cast<size_t>(std::min(limit, RESERVED_AT_MOST)) + 1);
    }

    void push(CDB_ATOM_ITERM* iterm) {
        m_heap.push_back(iterm);
        std::push_heap(m_heap.begin(), m_heap.end(), before());
        while (m_limit >= 0 && m_heap.size() > static_cast<size_t>(m_limit)) {
            std::pop_heap(m_heap.begin(), m_heap.end(), before());
            m_heap.pop_back();
        }
    }
    size_t size() const { return m_heap.size(); }
    // The kept iterms, the most critical first; the heap is left empty.
    std::vector<CDB_ATOM_ITERM*> take_most_critical_first() {
        std::sort_heap(m_heap.begin(), m_heap.end(), before());
        return std::exchange(m_heap, {});
    }

private:
    auto before() const {
        return [this](CDB_ATOM_ITERM* a, CDB_ATOM_ITERM* b) { return spar_more_setup_critical(m_record_of(a), a, m_record_of(b), b); };
    }

    int m_limit;
    RECORD_OF m_record_of;
    std::vector<CDB_ATOM_ITERM*> m_heap;
};
