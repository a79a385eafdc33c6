// The placer's soft regions: the die shared out between the positions column range by column
// range and row range by row range, and an atom's distance to its region.
#include "fitter/fmain/fitter_placer_soft_regions.h"

#include <gtest/gtest.h>

TEST(FitterPlacerSoftRegions, PositionsShareOutTheDieAndDistancesCountOutsideTheRegion) {
    // Three part centres of a 20 x 10 die cut into 10 x 5 parts (the fourth part empty), and a
    // free atom.
    const PLACER_SOFT_REGIONS soft({DYGR_XY{4, 2}, DYGR_XY{14, 2}, std::nullopt, DYGR_XY{4, 7}, DYGR_XY{4, 2}}, 20, 10);
    EXPECT_FALSE(soft.empty());
    EXPECT_EQ(soft.position(1), (DYGR_XY{14, 2}));
    EXPECT_FALSE(soft.position(2));
    EXPECT_FALSE(soft.position(7));
    struct CASE {
        int atom;
        DYGR_XY tile;
        int distance;
    };
    const CASE cases[] = {
        {0, {0, 0}, 0},    {0, {9, 4}, 0},   {0, {10, 4}, 1},  {0, {12, 7}, 3 + 3},  // region x 0-9, y 0-4
        {1, {10, 0}, 0},   {1, {19, 4}, 0},  {1, {9, 5}, 1 + 1},                     // x 10-19, y 0-4
        {3, {0, 9}, 0},    {3, {9, 5}, 0},   {3, {4, 4}, 1},                         // x 0-9, y 5-9
        {4, {10, 4}, 1},                                                             // shares atom 0's region
        {2, {19, 9}, 0},   {0, {-1, -1}, 0},                                         // free; no tile yet
    };
    for (const CASE& c : cases) EXPECT_EQ(soft.distance(c.atom, c.tile), c.distance) << c.atom << " at " << c.tile.x << "," << c.tile.y;
}

TEST(FitterPlacerSoftRegions, OnePositionOrNoneLeavesEveryTileInside) {
    const PLACER_SOFT_REGIONS alone({DYGR_XY{3, 3}, DYGR_XY{3, 3}}, 8, 8);
    for (const DYGR_XY tile : {DYGR_XY{0, 0}, DYGR_XY{7, 7}}) EXPECT_EQ(alone.distance(1, tile), 0);
    const PLACER_SOFT_REGIONS none({std::nullopt}, 8, 8);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(PLACER_SOFT_REGIONS().empty());
}
