#pragma once
// Rows of a routing graph's edges at 2 bytes an edge. An entry names the element at the far end
// of its edge by that element's tile, as a code for the step from the tile of the row's own
// element (the code also gives the edge's graph type), and by its place in that tile's run of
// ids. The 127 steps most edges take get codes. An edge that no code or place fits (its far
// element in no tile run, a step of more than MAX_STEP tiles or without code, a place past 9 bits)
// is kept whole in a list aside, sorted by position, and its entry says so. Any position of a
// row is read in constant time, those kept aside through an index of the list by blocks of
// positions (4 bytes a block) and a search within the position's block.
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dygr_fill_vector.h"
#include "ddb/ddb_dygr_node_index.h"
#include "ddb/ddb_dygr_tile_of_id.h"
#include "parallel_hand_off.h"

#include <oneapi/tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

class DYGR_PACKED_ROWS {
public:
    size_t size() const { return m_entries.size(); }
    // Edges kept aside, whole.
    size_t kept_aside() const { return m_aside.size(); }
    // The tile (DYGR_TILE_RUNS::tile) a row's element lies in, which its entries step from.
    size_t tile(uint32_t x, uint32_t y) const { return m_runs.tile(x, y); }
    // The node id at a position of a row whose element lies in `tile`.
    uint32_t node(size_t position, size_t tile) const {
        uint32_t id;
        nodes(position, 1, tile, &id);
        return id;
    }
    // The step in tiles from a row's element to the far element of an edge, which the edge's
    // entry tells unless the edge is kept aside.
    struct STEP {
        int8_t dx, dy;  // INT8_MIN: not told
        bool known() const { return dx != INT8_MIN; }
    };
    // Calls visit(i, node id, step) for the positions i < count from `position` of a row in
    // `tile`, in order, until visit returns false; the edges kept aside there are found with one
    // search.
    template <typename VISIT>
    void for_each_node(size_t position, uint32_t count, size_t tile, const VISIT& visit) const {
        const uint16_t* const entries = m_entries.data() + position;
        const uint32_t* const own = m_runs.first + tile;  // the first id of the row's own tile
        const std::pair<uint32_t, DEV_GID>* kept = nullptr;  // the next edge kept aside, once one is met
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t entry = entries[i], code = entry >> PLACE_BITS;
            uint32_t id;
            if (code == ASIDE) [[unlikely]] {
                if (!kept) kept = first_aside_from(position + i);
                id = (kept++)->second & NODE_BITS;
            } else {
                id = own[m_steps[code]] + (entry & PLACE_MASK);
            }
            if (!visit(i, id, m_tile_steps[code])) return;
        }
    }
    // The node ids at `count` positions from `position` of such a row, written to `out`; the
    // edges kept aside there are found with one search.
    void nodes(size_t position, uint32_t count, size_t tile, uint32_t* out) const {
        for_each_node(position, count, tile, [&](uint32_t i, uint32_t id, STEP) {
            out[i] = id;
            return true;
        });
    }
    // The first of `count` positions from `position` of such a row whose edge leads to node `id`;
    // position + count when none does.
    size_t find(size_t position, uint32_t count, size_t tile, uint32_t id) const {
        uint32_t found = count;
        for_each_node(position, count, tile, [&](uint32_t i, uint32_t node, STEP) {
            if (node == id) found = i;
            return node != id;
        });
        return position + found;
    }
    // Asks for the entries from `position` ahead of their use.
    void prefetch(size_t position) const { __builtin_prefetch(m_entries.data() + position); }
    // The value packed at that position: a global id with the edge's graph type in bits 28-30.
    DEV_GID stored(size_t position, size_t tile) const {
        const uint32_t code = m_entries[position] >> PLACE_BITS;
        return code == ASIDE ? first_aside_from(position)->second : node(position, tile) | m_type_bits[code];
    }

    // Packs the rows [begin(e), begin(e + 1)) of `values` of the elements e < count, each value a
    // global id (bit 31 set) with the graph type in bits 28-30, and leaves `values` overwritten;
    // position(row) is the tile column and row of a row's element, runs the ids of the tiles. Runs on
    // the oneTBB workers, the same on any number. The rows take the memory of `room` where it
    // holds at least begin(count) entries, so that their pages are not backed a second time.
    template <typename BEGIN, typename POSITION>
    void pack(DEV_GID* values, uint32_t count, const DYGR_TILE_RUNS& runs, const BEGIN& begin, const POSITION& position,
              DYGR_FILL_VECTOR<uint16_t> room = {});

private:
    static constexpr int PLACE_BITS = 9;
    static constexpr uint32_t PLACE_MASK = (1u << PLACE_BITS) - 1;
    static constexpr uint32_t ASIDE = 0xffffu >> PLACE_BITS;  // the entry's code of an edge kept aside
    static constexpr DEV_GID NODE_BITS = 0x0fffffffu;
    static constexpr int MAX_STEP = 15;  // tiles in either direction
    static constexpr uint32_t STEP_SPAN = 2 * MAX_STEP + 1;
    static constexpr uint32_t KEYS = STEP_SPAN * STEP_SPAN * 16;  // step and top bits of the value
    static constexpr uint32_t NO_KEY = KEYS;
    static constexpr uint32_t GRAIN = 1u << 14;  // rows per task
    // Where an edge's far end lies, seen from its row's element at column x and row y: the key of
    // its step and top bits (NO_KEY when no code can take it) and its place in its tile's run.
    struct FAR_END {
        uint32_t key = NO_KEY;
        uint32_t place = 0;
    };
    // `near` is a tile to try first, the far end's tile afterwards: the far ends of a row's edges
    // lie mostly in its own tile or in the tile of the edge before.
    FAR_END far_end(uint32_t x, uint32_t y, DEV_GID value, const DYGR_TILE_OF_ID& tile_of, DYGR_TILE_OF_ID::TILE& near) const {
        const uint32_t id = value & NODE_BITS;
        if (id >= m_runs.ordered) return {};
        if (id < m_runs.first[near.tile] || id >= m_runs.first[near.tile + 1]) near = tile_of(id);
        const DYGR_TILE_OF_ID::TILE far = near;
        const int dx = int(far.x) - int(x), dy = int(far.y) - int(y);
        const uint32_t place = id - m_runs.first[far.tile];
        if (std::abs(dx) > MAX_STEP || std::abs(dy) > MAX_STEP || place > PLACE_MASK) return {};
        return {(uint32_t(dy + MAX_STEP) * STEP_SPAN + uint32_t(dx + MAX_STEP)) * 16 + (value >> 28), place};
    }
    static constexpr size_t ASIDE_BLOCK = 1024;  // positions per block of the list's index
    // The first edge kept aside at `position` or after it, for a position below size().
    const std::pair<uint32_t, DEV_GID>* first_aside_from(size_t position) const {
        const size_t block = position / ASIDE_BLOCK;
        const auto first = m_aside.begin() + m_aside_of_block[block], last = m_aside.begin() + m_aside_of_block[block + 1];
        return m_aside.data() + (std::partition_point(first, last, [&](const auto& edge) { return edge.first < position; }) - m_aside.begin());
    }
    // Indexes m_aside by blocks of positions, once it is filled.
    void index_aside();
    DYGR_FILL_VECTOR<uint16_t> m_entries;
    std::array<ptrdiff_t, ASIDE> m_steps{};  // by code: the step in tiles
    std::array<DEV_GID, ASIDE> m_type_bits{};
    std::array<STEP, ASIDE + 1> m_tile_steps{};  // by code; the code of edges kept aside tells none (set by pack)
    std::vector<std::pair<uint32_t, DEV_GID>> m_aside;  // position and value, by position
    // Per block of ASIDE_BLOCK positions, the first edge kept aside in it or after it; one more
    // entry closes the last block.
    std::vector<uint32_t> m_aside_of_block;
    DYGR_TILE_RUNS m_runs;
};

template <typename BEGIN, typename POSITION>
void DYGR_PACKED_ROWS::pack(DEV_GID* values, uint32_t count, const DYGR_TILE_RUNS& runs, const BEGIN& begin,
                            const POSITION& position, DYGR_FILL_VECTOR<uint16_t> room) {
    m_runs = runs;
    // Rows are taken in fixed blocks, so that the edges kept aside come out in position order.
    const auto for_each_row = [&](size_t block, const auto& body) {
        const uint32_t first = uint32_t(block * GRAIN), last = std::min(count, first + GRAIN);
        for (uint32_t row = first; row != last; ++row) {
            const auto [x, y] = position(row);
            body(row, m_runs.tile(x, y), x, y);
        }
    };
    const size_t blocks = (size_t(count) + GRAIN - 1) / GRAIN;
    // Each far element is looked up once: a value that a code may take is replaced by its key and
    // place (bit 31 clear), and the steps most edges take get codes, the most frequent first,
    // ties by key.
    const DYGR_TILE_OF_ID tile_of(runs);
    tbb::enumerable_thread_specific<std::vector<uint64_t>> sums(KEYS + 1, 0);
    par::parallel_for(size_t(0), blocks, [&](size_t block) {
        std::vector<uint64_t>& counted = sums.local();
        for_each_row(block, [&](uint32_t row, size_t tile, uint32_t x, uint32_t y) {
            DYGR_TILE_OF_ID::TILE near{tile, x, y};
            for (uint32_t at = begin(row), row_end = begin(row + 1); at != row_end; ++at) {
                const FAR_END end = far_end(x, y, values[at], tile_of, near);
                ++counted[end.key];
                if (end.key != NO_KEY) values[at] = end.key << PLACE_BITS | end.place;
            }
        });
    });
    std::vector<uint64_t> counts(KEYS + 1, 0);
    for (const std::vector<uint64_t>& counted : sums)
        for (size_t key = 0; key < counts.size(); ++key) counts[key] += counted[key];
    std::vector<uint32_t> keys;
    for (uint32_t key = 0; key < KEYS; ++key)
        if (counts[key]) keys.push_back(key);
    std::stable_sort(keys.begin(), keys.end(), [&](uint32_t a, uint32_t b) { return counts[a] > counts[b]; });
    keys.resize(std::min<size_t>(keys.size(), ASIDE));
    std::vector<uint8_t> code_of(KEYS + 1, uint8_t(ASIDE));
    const auto tile_step_of = [](uint32_t key) {
        const uint32_t step = key / 16;
        return STEP{int8_t(int(step % STEP_SPAN) - MAX_STEP), int8_t(int(step / STEP_SPAN) - MAX_STEP)};
    };
    const auto step_of = [&](uint32_t key) {
        const STEP step = tile_step_of(key);
        return ptrdiff_t(step.dy) * ptrdiff_t(runs.columns) + step.dx;
    };
    m_tile_steps.fill(STEP{INT8_MIN, INT8_MIN});
    for (uint32_t code = 0; code < keys.size(); ++code) {
        m_steps[code] = step_of(keys[code]);
        m_tile_steps[code] = tile_step_of(keys[code]);
        m_type_bits[code] = DEV_GID(keys[code] % 16) << 28;
        code_of[keys[code]] = uint8_t(code);
    }

    if (room.size() >= begin(count)) {
        room.resize(begin(count));
        m_entries.swap(room);
    } else {
        dygr_size_for_fill(m_entries, begin(count));
    }
    std::vector<std::vector<std::pair<uint32_t, DEV_GID>>> aside(blocks);
    par::parallel_for(size_t(0), blocks, [&](size_t block) {
        for_each_row(block, [&](uint32_t row, size_t tile, uint32_t, uint32_t) {
            for (uint32_t at = begin(row), row_end = begin(row + 1); at != row_end; ++at) {
                const DEV_GID value = values[at];
                const uint32_t key = value >> PLACE_BITS, place = value & PLACE_MASK;
                const uint32_t code = value & DEV_GID_ROUTING_BIT ? ASIDE : code_of[key];
                m_entries[at] = uint16_t(code << PLACE_BITS | (code == ASIDE ? 0 : place));
                if (code != ASIDE) continue;
                // A value replaced by its key and place is made again from them.
                aside[block].emplace_back(at, value & DEV_GID_ROUTING_BIT ? value : ((m_runs.first + tile)[step_of(key)] + place) | DEV_GID(key % 16) << 28);
            }
        });
    });
    m_aside.clear();
    for (const auto& kept : aside) m_aside.insert(m_aside.end(), kept.begin(), kept.end());
    index_aside();
}
