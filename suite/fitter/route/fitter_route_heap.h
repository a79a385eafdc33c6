#pragma once
// The priority queue of the route searches: a four-way min-heap on (key, node) that keeps its
// storage between searches. Ties on the key go to the lower node, so the order in which nodes leave
// is fixed by the keys and nodes alone. A node may be in the heap more than once; the search skips
// the stale entries.
#include <cstddef>
#include <cstdint>
#include <vector>

class ROUTE_HEAP {
public:
    void clear() { m_entries.clear(); }
    bool empty() const { return m_entries.empty(); }
    // The node the next pop returns, unless a push comes first; the heap must not be empty.
    uint32_t top() const { return m_entries.front().node; }

    void push(float key, uint32_t node) {
        const ENTRY entry{key, node};
        size_t hole = m_entries.size();
        m_entries.push_back(entry);
        while (hole > 0) {
            const size_t parent = (hole - 1) / ARITY;
            if (!entry.before(m_entries[parent])) break;
            m_entries[hole] = m_entries[parent];
            hole = parent;
        }
        m_entries[hole] = entry;
    }

    uint32_t pop() {
        const uint32_t node = m_entries.front().node;
        const ENTRY last = m_entries.back();
        m_entries.pop_back();
        const size_t size = m_entries.size();
        if (size == 0) return node;
        size_t hole = 0;
        for (;;) {
            const size_t first = hole * ARITY + 1;
            if (first >= size) break;
            size_t best = first;
            const size_t end = first + ARITY < size ? first + ARITY : size;
            for (size_t child = first + 1; child < end; ++child)
                if (m_entries[child].before(m_entries[best])) best = child;
            if (!m_entries[best].before(last)) break;
            m_entries[hole] = m_entries[best];
            hole = best;
        }
        m_entries[hole] = last;
        return node;
    }

private:
    static constexpr size_t ARITY = 4;
    struct ENTRY {
        float key;
        uint32_t node;
        bool before(const ENTRY& other) const { return key < other.key || (key == other.key && node < other.node); }
    };
    std::vector<ENTRY> m_entries;
};
