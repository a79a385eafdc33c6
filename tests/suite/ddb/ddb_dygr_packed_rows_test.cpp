// Rows packed at 2 bytes an edge give back every value as it was packed, one position or a whole
// row at a time, whether its entry names the far element by a step code and a place in its tile's
// run (and tells the step to its tile) or the edge is kept aside.
#include "ddb/ddb_dygr_packed_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// A grid of tiles of `per_tile` elements each, in tile order, then `outside` elements in no run
// (at tile 0, 0).
struct TILE_GRID {
    uint32_t columns, rows, per_tile, outside;
    uint32_t in_runs() const { return columns * rows * per_tile; }
    std::pair<uint32_t, uint32_t> position(uint32_t id) const {
        if (id >= in_runs()) return {0, 0};
        const uint32_t tile = id / per_tile;
        return {tile % columns, tile / columns};
    }
    uint32_t id(uint32_t x, uint32_t y, uint32_t place) const { return (y * columns + x) * per_tile + place; }
};

struct ROW_EDGE {
    uint32_t from, to, type;
};

// Packs the edges as rows of their sources (each row in the order given) and checks that every
// position and every whole row reads back its values; returns the edges kept aside.
size_t kept_aside_after_round_trip(const TILE_GRID& grid, const std::vector<ROW_EDGE>& edges) {
    const uint32_t count = grid.in_runs() + grid.outside;
    std::vector<uint32_t> first(grid.columns * grid.rows + 1);
    for (uint32_t t = 0; t < first.size(); ++t) first[t] = t * grid.per_tile;
    std::vector<std::vector<DEV_GID>> rows(count);
    for (const ROW_EDGE& e : edges) rows[e.from].push_back(e.to | DEV_GID_ROUTING_BIT | e.type << 28);
    std::vector<uint32_t> begin(count + 1, 0);
    std::vector<DEV_GID> values;
    for (uint32_t id = 0; id < count; ++id) {
        values.insert(values.end(), rows[id].begin(), rows[id].end());
        begin[id + 1] = uint32_t(values.size());
    }
    // Built the way a graph builds them: the keys counted, the codes chosen, the entries written.
    const DYGR_TILE_RUNS runs{first.data(), grid.columns, grid.in_runs()};
    const auto far_end = [&](uint32_t row, DEV_GID value) {
        const auto [x, y] = grid.position(row);
        const auto [far_x, far_y] = grid.position(value & 0x0fffffffu);
        return DYGR_PACKED_ROWS::far_end(runs, x, y, value & 0x0fffffffu, far_x, far_y, value >> 28);
    };
    std::vector<uint64_t> counts(DYGR_PACKED_ROWS::KEY_SLOTS, 0);
    for (uint32_t id = 0; id < count; ++id)
        for (uint32_t at = begin[id]; at < begin[id + 1]; ++at) ++counts[far_end(id, values[at]).key];
    DYGR_PACKED_ROWS packed;
    packed.set_codes(runs, counts.data());
    DYGR_FILL_VECTOR<uint16_t> entries(values.size());
    std::vector<std::pair<uint32_t, DEV_GID>> aside;
    for (uint32_t id = 0; id < count; ++id) {
        for (uint32_t at = begin[id]; at < begin[id + 1]; ++at) {
            entries[at] = packed.entry(far_end(id, values[at]));
            if (DYGR_PACKED_ROWS::is_aside(entries[at])) aside.emplace_back(at, values[at]);
        }
    }
    packed.set_rows(std::move(entries), std::move(aside));
    EXPECT_EQ(packed.size(), values.size());
    size_t untold = 0;  // steps
    for (uint32_t id = 0; id < count; ++id) {
        const auto [x, y] = grid.position(id);
        for (uint32_t at = begin[id]; at < begin[id + 1]; ++at) {
            EXPECT_EQ(packed.stored(at, packed.tile(x, y)), values[at]) << "row " << id << " position " << at;
            EXPECT_EQ(packed.node(at, packed.tile(x, y)), values[at] & 0x0fffffffu) << "row " << id << " position " << at;
        }
        std::vector<uint32_t> expected, row(begin[id + 1] - begin[id]);
        for (uint32_t at = begin[id]; at < begin[id + 1]; ++at) expected.push_back(values[at] & 0x0fffffffu);
        packed.nodes(begin[id], uint32_t(row.size()), packed.tile(x, y), row.data());
        EXPECT_EQ(row, expected) << "row " << id;
        // A step told leads to the far element's tile; only the edges kept aside tell none.
        packed.for_each_node(begin[id], uint32_t(row.size()), packed.tile(x, y), [&](uint32_t i, uint32_t node, DYGR_PACKED_ROWS::STEP step) {
            EXPECT_EQ(node, expected[i]) << "row " << id << " position " << i;
            if (!step.known()) {
                ++untold;
                return true;
            }
            const auto [far_x, far_y] = grid.position(node);
            EXPECT_EQ(int(x) + step.dx, int(far_x)) << "row " << id << " position " << i;
            EXPECT_EQ(int(y) + step.dy, int(far_y)) << "row " << id << " position " << i;
            return true;
        });
    }
    EXPECT_EQ(untold, packed.kept_aside());
    return packed.kept_aside();
}

TEST(DdbPackedRows, EveryValueReadsBackAndOnlyWhatNoEntryFitsIsKeptAside) {
    const TILE_GRID grid{40, 40, 4, 3};
    const uint32_t centre = grid.id(20, 20, 1), outside = grid.in_runs();
    const TILE_GRID wide_tiles{2, 1, 600, 0};
    // Every step of up to 5 tiles each way in two graph types, once each: 242 keys for 127 codes.
    // The last key by order is taken four times, so it takes a code before the keys taken once.
    std::vector<ROW_EDGE> many_steps;
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx)
            for (uint32_t type : {2u, 4u}) many_steps.push_back({centre, grid.id(uint32_t(20 + dx), uint32_t(20 + dy), 3), type});
    for (int i = 0; i < 3; ++i) many_steps.push_back(many_steps.back());
    // Rows longer than the blocks the list aside is indexed by: first blocks with nothing kept
    // aside, then every other edge kept aside (a step of 20 tiles), then one at the very end.
    std::vector<ROW_EDGE> long_rows(2500, {grid.id(0, 0, 0), grid.id(1, 1, 2), 2});
    for (uint32_t i = 0; i < 3000; ++i) long_rows.push_back({centre, i % 2 ? grid.id(0, 0, i % 4) : grid.id(21, 20, i % 4), 2});
    long_rows.push_back({grid.id(39, 39, 3), outside, 4});
    const struct {
        std::string what;
        TILE_GRID grid;
        std::vector<ROW_EDGE> edges;
        size_t kept_aside;
    } cases[] = {
        {"steps of up to 15 tiles, graph types kept", grid,
         {{centre, grid.id(35, 20, 0), 2}, {centre, grid.id(5, 5, 3), 4}, {centre, centre, 1}, {grid.id(0, 0, 0), grid.id(0, 1, 2), 3}},
         0},
        {"far ends in the row's own tile and the tiles beside it", grid,
         {{grid.id(3, 3, 0), grid.id(3, 3, 1), 2}, {grid.id(3, 3, 0), grid.id(2, 3, 3), 2}, {grid.id(3, 3, 0), grid.id(3, 3, 0), 2},
          {grid.id(3, 3, 0), grid.id(3, 3, 3), 2}, {grid.id(3, 3, 0), grid.id(4, 3, 0), 2}, {grid.id(3, 3, 0), grid.id(4, 3, 3), 2}},
         0},
        {"a step of 16 tiles", grid, {{centre, grid.id(36, 20, 0), 2}, {centre, grid.id(20, 4, 0), 2}}, 2},
        {"places up to 9 bits", wide_tiles, {{0, wide_tiles.id(1, 0, 511), 2}, {0, wide_tiles.id(1, 0, 512), 2}, {599, 1199, 2}}, 2},
        {"far elements in no run; rows of elements in no run step from their tile", grid,
         {{centre, outside, 2}, {outside + 1, grid.id(1, 1, 2), 2}, {outside + 2, outside, 4}},
         2},
        {"more steps than codes", grid, many_steps, 245 - 4 - 126},
        {"rows across many blocks of positions", grid, long_rows, 1500 + 1},
    };
    for (const auto& c : cases) EXPECT_EQ(kept_aside_after_round_trip(c.grid, c.edges), c.kept_aside) << c.what;
}

}  // namespace
