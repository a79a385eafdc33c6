// The tile found for an id is the one whose run holds it, with its column and row, across empty
// tiles, runs shorter and longer than the blocks of ids the look-up starts from, rows of tiles
// crossed while stepping, and tiles after the last run.
#include "ddb/ddb_dygr_tile_of_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DdbTileOfId, FindsTheTileWhoseRunHoldsEachId) {
    const struct {
        std::string what;
        uint32_t columns;
        std::vector<uint32_t> first;  // per tile, its first id; the last entry closes the last run
    } cases[] = {
        {"one tile", 1, {0, 5}},
        {"empty tiles first, between and last", 9, {0, 0, 3, 3, 3, 200, 201, 270, 270, 270}},
        {"a run that ends on a block's first id", 3, {0, 64, 128, 129}},
        {"runs of one id each", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"runs of one id each, rows of three tiles", 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"empty rows stepped over", 2, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 90}},
    };
    for (const auto& c : cases) {
        const uint32_t ordered = c.first.back();
        const DYGR_TILE_OF_ID tile_of(DYGR_TILE_RUNS{c.first.data(), c.columns, ordered});
        for (uint32_t id = 0; id < ordered; ++id) {
            const DYGR_TILE_OF_ID::TILE found = tile_of(id);
            EXPECT_TRUE(c.first[found.tile] <= id && id < c.first[found.tile + 1]) << c.what << ": id " << id << " in tile " << found.tile;
            EXPECT_EQ(found.x, found.tile % c.columns) << c.what << ": id " << id;
            EXPECT_EQ(found.y, found.tile / c.columns) << c.what << ": id " << id;
        }
    }
}

}  // namespace
