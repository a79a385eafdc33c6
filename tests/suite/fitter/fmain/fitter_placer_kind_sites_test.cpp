// The placer's locations of one kind: counted, then filed, each tile lists its own locations in
// the order they were filed, and says it is empty exactly when it holds none, on either side of
// the 64-tile words of its bitmap.
#include "fitter/fmain/fitter_placer_sites.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

TEST(FitterPlacerKindSites, TilesListTheirLocationsInFilingOrder) {
    constexpr size_t TILES = 130;
    // (tile, location) in filing order: tiles out of order, two tiles with several locations,
    // tiles at both ends and around the bitmap's word boundaries.
    const std::vector<std::pair<size_t, int32_t>> filed = {{64, 7}, {0, 3}, {129, -5}, {64, 2}, {63, 11}, {0, 1}, {64, 9}, {127, 4}};
    PLACER_KIND_SITES sites(TILES);
    for (const auto& [tile, location] : filed) sites.count(tile);
    sites.make_room();
    for (const auto& [tile, location] : filed) sites.file(tile, location);

    std::map<size_t, std::vector<int32_t>> expected;
    for (const auto& [tile, location] : filed) expected[tile].push_back(location);
    for (size_t tile = 0; tile < TILES; ++tile) {
        const std::vector<int32_t>& want = expected[tile];
        const std::span<const int32_t> listed = sites.at(tile);
        EXPECT_EQ(std::vector<int32_t>(listed.begin(), listed.end()), want) << "tile " << tile;
        EXPECT_EQ(sites.empty_at(tile), want.empty()) << "tile " << tile;
    }
}
