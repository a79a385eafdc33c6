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

    // Building the rows: the edges are counted by key (the step from the row's tile to the far
    // element's tile and the top 4 bits of the edge's value, the routing bit and the graph type),
    // the most frequent keys get codes (ties by key), and then each edge's entry is written.
    static constexpr uint32_t KEY_SLOTS = 31 * 31 * 16 + 1;  // keys, and one slot for the edges no code takes
    struct FAR_END {
        uint32_t key;    // below KEY_SLOTS
        uint32_t place;  // in the far element's tile's run
    };
    // The far end of an edge whose row's element lies in tile (x, y) and whose far element `id`
    // lies in tile (far_x, far_y); `top` is the edge value's top 4 bits.
    static FAR_END far_end(const DYGR_TILE_RUNS& runs, uint32_t x, uint32_t y, uint32_t id, uint32_t far_x, uint32_t far_y, uint32_t top) {
        if (id >= runs.ordered) return {NO_KEY, 0};
        const int dx = int(far_x) - int(x), dy = int(far_y) - int(y);
        const uint32_t place = id - runs.first[runs.tile(far_x, far_y)];
        if (std::abs(dx) > MAX_STEP || std::abs(dy) > MAX_STEP || place > PLACE_MASK) return {NO_KEY, 0};
        return {(uint32_t(dy + MAX_STEP) * STEP_SPAN + uint32_t(dx + MAX_STEP)) * 16 + top, place};
    }
    // Gives codes to the most frequent of the keys counted in `counts` (KEY_SLOTS of them), for
    // rows whose entries step through `runs`.
    void set_codes(const DYGR_TILE_RUNS& runs, const uint64_t* counts);
    // The entry of an edge with this far end; is_aside(entry) when the edge is to be kept aside.
    uint16_t entry(FAR_END end) const {
        const uint32_t code = m_code_of[end.key];
        return uint16_t(code << PLACE_BITS | (code == ASIDE ? 0 : end.place));
    }
    static bool is_aside(uint16_t entry) { return entry >> PLACE_BITS == ASIDE; }
    // Takes the rows' entries, and the values of the edges kept aside (global ids with the graph
    // type in bits 28-30) by position; ends the building.
    void set_rows(DYGR_FILL_VECTOR<uint16_t> entries, std::vector<std::pair<uint32_t, DEV_GID>> aside);

private:
    static constexpr int PLACE_BITS = 9;
    static constexpr uint32_t PLACE_MASK = (1u << PLACE_BITS) - 1;
    static constexpr uint32_t ASIDE = 0xffffu >> PLACE_BITS;  // the entry's code of an edge kept aside
    static constexpr DEV_GID NODE_BITS = 0x0fffffffu;
    static constexpr int MAX_STEP = 15;  // tiles in either direction
    static constexpr uint32_t STEP_SPAN = 2 * MAX_STEP + 1;
    static constexpr uint32_t KEYS = STEP_SPAN * STEP_SPAN * 16;  // step and top bits of the value
    static constexpr uint32_t NO_KEY = KEYS;
    static_assert(KEY_SLOTS == KEYS + 1);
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
    std::array<STEP, ASIDE + 1> m_tile_steps{};  // by code; the code of edges kept aside tells none (set by set_codes)
    std::vector<std::pair<uint32_t, DEV_GID>> m_aside;  // position and value, by position
    // Per block of ASIDE_BLOCK positions, the first edge kept aside in it or after it; one more
    // entry closes the last block.
    std::vector<uint32_t> m_aside_of_block;
    DYGR_TILE_RUNS m_runs;
    std::vector<uint8_t> m_code_of;  // by key, while the rows are built
};
