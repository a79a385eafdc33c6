#pragma once
// Finds a routing element by kind, position and index without a sorted array of every id. The
// leading elements made tile by tile (tiles rising by row, then column) are found by scanning
// their tile's run of ids; the elements from the first one out of that order on are found in a
// list of their ids sorted by key and id. Either way the smallest id with the key is found. The
// index is built on the workers of the current oneTBB arena and is the same on any number of them.
#include "ddb/ddb_dygr_fill_vector.h"
#include "parallel_hand_off.h"

#include <oneapi/tbb/blocked_range.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>

struct DYGR_NODE_KEY {
    uint16_t kind;
    uint16_t x;
    uint16_t y;
    uint16_t index;
    uint64_t packed() const { return uint64_t(kind) << 48 | uint64_t(x) << 32 | uint64_t(y) << 16 | index; }
};

// The elements laid out tile by tile: tile y * columns + x holds the ids [first[t], first[t + 1]);
// the ids from `ordered` on lie in no tile's run.
struct DYGR_TILE_RUNS {
    const uint32_t* first = nullptr;
    uint32_t columns = 0;
    uint32_t ordered = 0;
    size_t tile(uint32_t x, uint32_t y) const { return size_t(y) * columns + x; }
};

class DYGR_NODE_INDEX {
public:
    // key_of(id) is the key of element id < count.
    template <typename KEY_OF>
    void build(uint32_t count, const KEY_OF& key_of);
    // The smallest id with the key; -1 when none.
    template <typename KEY_OF>
    int64_t find(DYGR_NODE_KEY key, const KEY_OF& key_of) const;
    DYGR_TILE_RUNS tile_runs() const { return {m_tile_first.data(), m_columns, m_in_tile_order}; }

private:
    static constexpr uint32_t GRAIN = 1u << 14;
    size_t tile(DYGR_NODE_KEY key) const { return size_t(key.y) * m_columns + key.x; }
    uint32_t m_columns = 0;  // of the tile grid; 0 without tile runs
    uint32_t m_rows = 0;
    uint32_t m_in_tile_order = 0;  // the ids below it rise by tile
    DYGR_FILL_VECTOR<uint32_t> m_tile_first;  // per tile, its first id; one more entry closes the last run
    DYGR_FILL_VECTOR<uint32_t> m_others;      // the ids from m_in_tile_order on, by key and id
};

template <typename KEY_OF>
void DYGR_NODE_INDEX::build(uint32_t count, const KEY_OF& key_of) {
    using RANGE = tbb::blocked_range<uint32_t>;
    const auto [columns, rows] = par::parallel_reduce(
        RANGE(0, count, GRAIN), std::pair<uint32_t, uint32_t>{0, 0},
        [&](const RANGE& r, std::pair<uint32_t, uint32_t> extent) {
            for (uint32_t id = r.begin(); id != r.end(); ++id) {
                const DYGR_NODE_KEY key = key_of(id);
                extent = {std::max<uint32_t>(extent.first, key.x + 1u), std::max<uint32_t>(extent.second, key.y + 1u)};
            }
            return extent;
        },
        [](auto a, auto b) { return std::pair{std::max(a.first, b.first), std::max(a.second, b.second)}; });
    m_columns = columns;
    m_rows = rows;
    const size_t tiles = size_t(columns) * rows;
    // A grid of more tiles than elements is not worth its room: then every id goes in the list.
    m_in_tile_order = tiles <= count ? par::parallel_reduce(
                                           RANGE(1, std::max(count, 1u), GRAIN), count,
                                           [&](const RANGE& r, uint32_t first) {
                                               for (uint32_t id = r.begin(); id != r.end() && id < first; ++id)
                                                   if (tile(key_of(id)) < tile(key_of(id - 1))) return id;
                                               return first;
                                           },
                                           [](uint32_t a, uint32_t b) { return std::min(a, b); })
                                     : 0;
    if (m_in_tile_order == 0) m_columns = m_rows = 0;
    dygr_size_for_fill(m_tile_first, m_in_tile_order ? tiles + 1 : 0);
    // Each id that opens a run writes the first id of its tile and of the empty tiles before it.
    par::parallel_for(RANGE(0, m_in_tile_order, GRAIN), [&](const RANGE& r) {
        for (uint32_t id = r.begin(); id != r.end(); ++id) {
            const size_t t = tile(key_of(id)), previous = id ? tile(key_of(id - 1)) + 1 : 0;
            for (size_t u = previous; u <= t; ++u) m_tile_first[u] = id;
        }
    });
    if (m_in_tile_order) std::fill(m_tile_first.begin() + tile(key_of(m_in_tile_order - 1)) + 1, m_tile_first.end(), m_in_tile_order);

    dygr_size_for_fill(m_others, count - m_in_tile_order);
    std::iota(m_others.begin(), m_others.end(), m_in_tile_order);
    par::parallel_sort(m_others.begin(), m_others.end(), [&](uint32_t a, uint32_t b) {
        const uint64_t p = key_of(a).packed(), q = key_of(b).packed();
        return p != q ? p < q : a < b;
    });
}

template <typename KEY_OF>
int64_t DYGR_NODE_INDEX::find(DYGR_NODE_KEY key, const KEY_OF& key_of) const {
    if (key.x < m_columns && key.y < m_rows) {
        const size_t t = tile(key);
        for (uint32_t id = m_tile_first[t]; id != m_tile_first[t + 1]; ++id) {
            const DYGR_NODE_KEY candidate = key_of(id);
            if (candidate.kind == key.kind && candidate.index == key.index) return id;
        }
    }
    const uint64_t packed = key.packed();
    const auto it = std::partition_point(m_others.begin(), m_others.end(), [&](uint32_t id) { return key_of(id).packed() < packed; });
    return it != m_others.end() && key_of(*it).packed() == packed ? int64_t(*it) : -1;
}
