// The tile found for an id is the one whose run holds it, across empty tiles, runs shorter and
// longer than the blocks of ids the look-up starts from, and tiles after the last run.
#include "ddb/ddb_dygr_tile_of_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DdbTileOfId, FindsTheTileWhoseRunHoldsEachId) {
    const struct {
        std::string what;
        std::vector<uint32_t> first;  // per tile, its first id; the last entry closes the last run
    } cases[] = {
        {"one tile", {0, 5}},
        {"empty tiles first, between and last", {0, 0, 3, 3, 3, 200, 201, 270, 270, 270}},
        {"a run that ends on a block's first id", {0, 64, 128, 129}},
        {"runs of one id each", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        const uint32_t ordered = c.first.back();
        const DYGR_TILE_OF_ID tile_of(DYGR_TILE_RUNS{c.first.data(), uint32_t(c.first.size() - 1), ordered});
        for (uint32_t id = 0; id < ordered; ++id) {
            const size_t tile = tile_of(id);
            EXPECT_TRUE(c.first[tile] <= id && id < c.first[tile + 1]) << c.what << ": id " << id << " in tile " << tile;
        }
    }
}

}  // namespace
