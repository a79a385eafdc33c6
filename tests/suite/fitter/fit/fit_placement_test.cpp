// The xy map of the placements: cells, z slots, unplaced nodes, and what cannot be mapped.
#include "fitter/fit/fit_placement.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

TEST(FitPlacement, ZIndexedCellHoldsSlots) {
    FIT::PLACEMENT p;
    // The position in `locations` is the node id, so only nodes 5 and 9 are placed here.
    p.locations.resize(10, {FIT::UNPLACED, FIT::UNPLACED, 0});
    p.locations[5] = {1, 1, 0};
    p.locations[9] = {1, 1, 3};
    p.z_indexed = true;
    p.enable_xy_map(2, 2);
    EXPECT_TRUE(p.xy_map_enabled);
    // Location (1, 1) on a grid two wide is cell 1 + 1 * 2 = 3. The position inside the cell is z,
    // free slots hold -1, and the cell is only as long as its highest z requires.
    EXPECT_EQ(p.xy_map, (std::vector<std::vector<int>>{{}, {}, {}, {5, -1, -1, 9}}));
}

TEST(FitPlacement, PlainCellsListNodesInOrderAndSkipUnplaced) {
    FIT::PLACEMENT p;
    // Node 1 has a valid y, but an unplaced x is enough to skip it. Nodes 0 and 2 share a cell,
    // where their z plays no part.
    p.locations = {{1, 0, 0}, {FIT::UNPLACED, 0, 0}, {1, 0, 4}, {0, 1, 0}};
    p.enable_xy_map(2, 2);
    EXPECT_EQ(p.xy_map, (std::vector<std::vector<int>>{{}, {0, 2}, {3}, {}}));
    FIT::PLACEMENT unplaced;
    unplaced.locations = {{FIT::UNPLACED, FIT::UNPLACED, 0}};
    unplaced.enable_xy_map(3, 2);
    // The number of cells comes from the grid, 3 * 2 = 6, even if no node is placed.
    EXPECT_EQ(unplaced.xy_map, std::vector<std::vector<int>>(6));
}

TEST(FitPlacement, FloatLocationsFallInTheCellOfTheirTruncatedCoordinates) {
    FIT::FLOAT_PLACEMENT p;
    p.locations = {{2.9f, 1.2f, 5}, {FLT_MAX, 0.0f, 0}, {0.0f, 0.0f, 7}};
    p.z_indexed = true;  // float placements have no slots
    p.enable_xy_map(4, 2);
    // (2.9, 1.2) truncates to (2, 1), which is cell 2 + 1 * 4 = 6.
    EXPECT_EQ(p.xy_map[6], std::vector<int>{0});
    EXPECT_EQ(p.xy_map[0], std::vector<int>{2});
}

TEST(FitPlacement, WhatCannotBeMapped) {
    struct CASE {
        const char* what;
        FIT::PLACEMENT::LOCATION second;
        int nx;
        FIT::XY_MAP_FAULT fault;
        const char* condition;
    } cases[] = {
        {"no cells", {0, 0, 0}, 0, FIT::XY_MAP_FAULT::EMPTY_GRID, "new_nx > 0 && new_ny > 0"},
        {"outside the grid", {2, 0, 0}, 2, FIT::XY_MAP_FAULT::OUTSIDE_GRID, "ret"},
        {"negative", {-1, 0, 0}, 2, FIT::XY_MAP_FAULT::OUTSIDE_GRID, "ret"},
        {"negative z", {1, 0, -1}, 2, FIT::XY_MAP_FAULT::NEGATIVE_Z, "z>=0"},
        {"taken slot", {0, 0, 0}, 2, FIT::XY_MAP_FAULT::TAKEN_SLOT, "ret"},
    };
    // Node 0 always has a valid location, so apart from the empty grid the fault comes from the
    // second node. A failed attempt must leave no partial map and the flag off; otherwise the call
    // to `enable_xy_map` that follows would fail on the wrong condition.
    for (const CASE& c : cases) {
        FIT::PLACEMENT p;
        p.locations = {{0, 0, 0}, c.second};
        p.z_indexed = true;
        EXPECT_EQ(p.try_enable_xy_map(c.nx, 1), c.fault) << c.what;
        EXPECT_FALSE(p.xy_map_enabled) << c.what;
        EXPECT_TRUE(p.xy_map.empty()) << c.what;
        EXPECT_INTERNAL_ERROR(p.enable_xy_map(c.nx, 1), c.condition);
    }
    FIT::FLOAT_PLACEMENT f;
    f.locations = {{std::nanf(""), 0.0f, 0}};
    EXPECT_EQ(f.try_enable_xy_map(1, 1), FIT::XY_MAP_FAULT::OUTSIDE_GRID);
    // Truncation would turn -0.5 into 0, a valid cell, so the sign has to be tested on the float
    // itself.
    f.locations = {{-0.5f, 0.0f, 0}};
    EXPECT_EQ(f.try_enable_xy_map(1, 1), FIT::XY_MAP_FAULT::OUTSIDE_GRID);
    FIT::PLACEMENT twice;
    twice.enable_xy_map(1, 1);
    EXPECT_INTERNAL_ERROR(twice.enable_xy_map(1, 1), "xy_map_enabled == false");
}

TEST(FitPlacement, PlaceRefusesWhatItCannotStore) {
    FIT::FLOAT_PLACEMENT p;
    p.locations = {{1.5f, 0.5f, 0}};
    p.enable_xy_map(2, 2);
    const struct {
        const char* what;
        FIT::NODE_ID node;
        FIT::FLOAT_LOC location;
        bool placed;
    } cases[] = {
        {"invalid node", FIT::NODE_ID(), {0.0f, 0.0f, 0}, false},
        {"already located", FIT::NODE_ID(0), {0.0f, 0.0f, 0}, false},
        {"off the map", FIT::NODE_ID(3), {2.0f, 0.0f, 0}, false},
        {"below the map", FIT::NODE_ID(3), {-0.5f, 0.0f, 0}, false},
        {"beyond the vector", FIT::NODE_ID(3), {0.9f, 1.9f, 2}, true},
    };
    // The rows run in order on one placement. Node 3 is refused twice before it is accepted, which
    // works only if a refusal stores nothing; otherwise the last row would find it already
    // located.
    for (const auto& c : cases) EXPECT_EQ(p.place(c.node, c.location), c.placed) << c.what;
    ASSERT_EQ(p.locations.size(), 4u);
    EXPECT_EQ(p.locations[0], (FIT::FLOAT_LOC{1.5f, 0.5f, 0}));
    // Storing node 3 grew the vector from 1 to 4 entries, and the gap is filled with unplaced
    // locations.
    EXPECT_EQ(p.locations[1], (FIT::FLOAT_LOC{FLT_MAX, FLT_MAX, 0}));
    EXPECT_EQ(p.locations[3], (FIT::FLOAT_LOC{0.9f, 1.9f, 2}));
    EXPECT_EQ(p.xy_map, (std::vector<std::vector<int>>{{}, {0}, {3}, {}}));
    // Without the map any location is stored.
    p.disable_xy_map();
    // Node 1 is such a filler and so counts as not yet located; (9, 9) lies far outside the former
    // 2 by 2 map.
    EXPECT_TRUE(p.place(FIT::NODE_ID(1), {9.0f, 9.0f, 0}));
}

TEST(FitPlacement, AddToXyMapTruncatesAndRefusesOutside) {
    FIT::FLOAT_PLACEMENT p;
    p.enable_xy_map(3, 2);
    EXPECT_TRUE(p.add_to_xy_map(FIT::NODE_ID(7), 2.99f, 1.01f));
    EXPECT_TRUE(p.add_to_xy_map(FIT::NODE_ID(8), 0.0f, 0.0f));
    // The upper bounds are exclusive: x 3 and y 2 are the first values outside a 3 by 2 grid.
    for (auto [x, y] : {std::pair{3.0f, 0.0f}, {0.0f, 2.0f}, {-0.1f, 0.0f}, {FLT_MAX, 0.0f}})
        EXPECT_FALSE(p.add_to_xy_map(FIT::NODE_ID(9), x, y)) << x << "," << y;
    EXPECT_EQ(p.xy_map, (std::vector<std::vector<int>>{{8}, {}, {}, {}, {}, {7}}));
}

TEST(FitPlacement, DisableThenEnableRebuildsTheSameMap) {
    FIT::FLOAT_PLACEMENT p;
    p.locations = {{0.5f, 1.5f, 0}, {FLT_MAX, 0.0f, 0}, {1.2f, 0.1f, 0}};
    p.enable_xy_map(2, 2);
    const std::vector<std::vector<int>> before = p.xy_map;
    p.disable_xy_map();
    EXPECT_FALSE(p.xy_map_enabled);
    EXPECT_TRUE(p.xy_map.empty());
    EXPECT_FALSE(p.add_to_xy_map(FIT::NODE_ID(0), 0.0f, 0.0f));
    p.enable_xy_map(2, 2);
    // Disabling drops the map but keeps the locations, from which the same cells are built again.
    EXPECT_EQ(p.xy_map, before);
}

}  // namespace
