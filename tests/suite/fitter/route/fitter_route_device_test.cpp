// The routing view of a device: which elements end in their own tile (decided in node order,
// three passes), the order of their fanout rows and of those within a box, the edges it keeps of
// the die's rows and the fanout limits it answers, a view that comes out the same for every thread
// count, and the kept view of the current device let go.
#include "fitter_route_fixture.h"
#include "ddb/ddb_dygr_layout.h"
#include "fitter/route/fitter_route_device_tiles.h"
#include "fitter/route/fitter_route_terminals.h"

#include <oneapi/tbb/global_control.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<uint32_t> row(const ROUTE_FANOUTS& fanouts) { return {fanouts.begin(), fanouts.end()}; }

struct OWN_TILE_CASE {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> edges;  // among five wires of one tile
    std::vector<bool> ends_in_own_tile;                // by node
};

// A mark made earlier in a pass counts for the nodes after it in that pass: a chain that runs to
// lower node ids is marked whole at once, one that runs to higher ids one node per pass.
TEST(FitterRouteDevice, ElementsEndingInTheirTileAreMarkedInNodeOrderOverThreePasses) {
    const std::vector<OWN_TILE_CASE> cases = {
        {"chain to lower ids", {{4, 3}, {3, 2}, {2, 1}, {1, 0}}, {true, true, true, true, true}},
        {"chain to higher ids", {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {false, false, true, true, true}},
        {"a loop and what feeds it", {{0, 1}, {1, 0}, {2, 0}}, {false, false, false, true, true}},
        {"a fork to a higher and a lower id", {{3, 4}, {3, 1}, {2, 3}}, {true, true, true, true, true}},
    };
    for (const OWN_TILE_CASE& c : cases) {
        const TEST_DIE die{std::vector<DEV_ELEMENT_ENUM>(5, DEV_ELEMENT_WIRE_SHORT), c.edges};
        const std::shared_ptr<const ROUTE_DEVICE> view = hand_built_route_device("KO804-6", die);
        for (uint32_t node = 0; node < view->size(); ++node)
            EXPECT_EQ(view->ends_in_own_tile(node), c.ends_in_own_tile[node]) << c.name << ", node " << node;
    }
}

// On a die of many tiles, where elements also lead out of their tile, the marks are those of three
// plain passes over each tile's elements in node order.
TEST(FitterRouteDevice, MarksOnAWholeDieAreThoseOfThreePlainPassesByTile) {
    const std::shared_ptr<const DEV_DEVICE> device = ddb_create_device(dev_find_part_by_name("KO804-6"), 12, 10);
    const ROUTE_DEVICE view(device);
    std::map<std::pair<int, int>, std::vector<uint32_t>> tiles;
    for (uint32_t node = 0; node < view.size(); ++node) tiles[{view.x(node), view.y(node)}].push_back(node);
    std::vector<bool> ends(view.size(), false);
    for (const auto& [tile, nodes] : tiles)
        for (int pass = 0; pass < 3; ++pass)
            for (const uint32_t node : nodes) {
                const ROUTE_FANOUTS fanouts = view.fanouts(node);
                ends[node] = ends[node] || std::all_of(fanouts.begin(), fanouts.end(), [&](uint32_t next) {
                                 return view.x(next) == tile.first && view.y(next) == tile.second && ends[next];
                             });
            }
    ASSERT_NE(std::count(ends.begin(), ends.end(), true), 0);
    ASSERT_NE(std::count(ends.begin(), ends.end(), false), 0);
    for (uint32_t node = 0; node < view.size(); ++node) ASSERT_EQ(view.ends_in_own_tile(node), ends[node]) << "node " << node;
}

// An element's reach, read from the rows' codes, is the farthest of its fanouts in tiles. The wire
// delay a path from an element still owes to a tile is never more than from any of its fanouts,
// and for a wire running away from the tile, or a tile off both axes, more than the distance
// beyond its reach alone tells.
TEST(FitterRouteDevice, ReachOnAWholeDieIsTheFarthestFanoutOnItsSide) {
    const std::shared_ptr<const DEV_DEVICE> device = ddb_create_device(dev_find_part_by_name("KO804-6"), 12, 10);
    const ROUTE_DEVICE view(device);
    const DYGR_PLACE_INFO& place = view.place_info();
    int farthest_of_all = 0, beyond_the_reach_alone = 0;
    for (uint32_t node = 0; node < view.size(); ++node) {
        int farthest = 0;
        const ROUTE_FANOUTS fanouts = view.fanouts(node);
        for (const uint32_t next : fanouts) farthest = std::max(farthest, view.tiles_between(node, next));
        ASSERT_EQ(view.reach(node), std::min(farthest, ROUTE_DEVICE::FAR_REACH)) << "node " << node;
        farthest_of_all = std::max(farthest_of_all, farthest);
        for (int x = 0; x < place.get_num_cols(); ++x)
            for (int y = 0; y < place.get_num_rows(); ++y) {
                const int32_t owed = view.least_delay_onwards(node, {x, y});
                for (const uint32_t next : fanouts) {
                    const int32_t from_fanout = view.least_wire_delay(std::abs(view.x(next) - x)) + view.least_wire_delay(std::abs(view.y(next) - y));
                    ASSERT_LE(owed, from_fanout) << "node " << node << " to tile " << x << "," << y;
                }
                const int distance = std::abs(view.x(node) - x) + std::abs(view.y(node) - y);
                beyond_the_reach_alone += owed > view.least_wire_delay(distance - view.reach(node));
            }
    }
    EXPECT_GT(farthest_of_all, 1);
    EXPECT_GT(beyond_the_reach_alone, 0);
}

// A box's fanouts keep their row order and leave out none in the box. Those whose tile the row
// tells lie in the box and come with their own tile; so does every one of a long row (a clock
// line's, read from its index) in a box of fewer tiles than the row has fanouts.
TEST(FitterRouteDevice, FanoutsWithinABoxAreTheRowsOwnInTheBox) {
    const std::shared_ptr<const DEV_DEVICE> device = ddb_create_device(dev_find_part_by_name("KO804-6"), 26, 22);
    const ROUTE_DEVICE view(device);
    const ROUTE_BOX boxes[] = {{3, 4, 3, 4}, {0, 0, 1, 21}, {4, 2, 12, 9}, {0, 0, 25, 21}, {5, 5, 4, 4}};
    size_t indexed = 0;
    for (uint32_t node = 0; node < view.size(); ++node) {
        const ROUTE_FANOUTS fanouts = view.fanouts(node);
        for (const ROUTE_BOX& box : boxes) {
            const size_t tiles = size_t(std::max(0, box.x1 - box.x0 + 1) * std::max(0, box.y1 - box.y0 + 1));
            const bool from_index = fanouts.size() >= 128 && tiles < fanouts.size();
            indexed += from_index;
            std::vector<uint32_t> in_box, visited_in_box;
            for (const uint32_t next : fanouts)
                if (box.holds(view.x(next), view.y(next))) in_box.push_back(next);
            view.for_each_fanout_within(node, box, [&](uint32_t next, std::optional<ROUTE_TILE> tile) {
                if (tile || from_index) {
                    ASSERT_TRUE(tile && tile->x == view.x(next) && tile->y == view.y(next)) << "node " << node << " to " << next;
                    ASSERT_TRUE(box.holds(tile->x, tile->y)) << "node " << node << " to " << next;
                }
                if (box.holds(view.x(next), view.y(next))) visited_in_box.push_back(next);
            });
            ASSERT_EQ(visited_in_box, in_box) << "node " << node << " box " << box.x0 << "," << box.y0 << "-" << box.x1 << "," << box.y1;
        }
    }
    EXPECT_GT(indexed, 0u);
}

TEST(FitterRouteDevice, FanoutsComeInEdgeOrderWithTheirOwnTileMarks) {
    // Node 1 ends in its tile; nodes 2 and 3 form a loop and node 4 feeds it, so they lead on.
    const TEST_DIE die{std::vector<DEV_ELEMENT_ENUM>(5, DEV_ELEMENT_WIRE_SHORT),
                       {{0, 1}, {0, 2}, {0, 4}, {2, 3}, {3, 2}, {4, 2}}};
    const std::shared_ptr<const ROUTE_DEVICE> view = hand_built_route_device("KO804-6", die);
    EXPECT_EQ(row(view->fanouts(0)), (std::vector<uint32_t>{1, 2, 4}));
    EXPECT_TRUE(view->ends_in_own_tile(1));
    EXPECT_FALSE(view->ends_in_own_tile(2));
    EXPECT_FALSE(view->ends_in_own_tile(4));
}

// A row is decoded whole when asked for; rows too long to decode in place come out whole too.
TEST(FitterRouteDevice, RowsOfAnyLengthComeOutWholeInEdgeOrder) {
    for (const uint32_t length : {1u, 32u, 33u, 70u}) {
        TEST_DIE die{std::vector<DEV_ELEMENT_ENUM>(length + 1, DEV_ELEMENT_WIRE_SHORT), {}};
        std::vector<uint32_t> driven;
        for (uint32_t next = length; next >= 1; --next) {
            die.edges.emplace_back(0, next);
            driven.push_back(next);
        }
        const std::shared_ptr<const ROUTE_DEVICE> view = hand_built_route_device("KO804-6", die);
        EXPECT_EQ(row(view->fanouts(0)), driven) << length << " edges";
        EXPECT_TRUE(view->drives(0, 1)) << length << " edges";  // the row's last
        EXPECT_FALSE(view->drives(1, 0)) << length << " edges";
    }
}

// Every real edge of the die's rows, in row order, except out of zipi clock inputs: a pmux goes
// on only into LAB clock lines, a zipi clock select nowhere; where a row tells an element's tile,
// the element's own. The limits are the die's own.
TEST(FitterRouteDevice, RowsKeepTheDiesRealEdgesExceptOutOfZipiClockInputs) {
    for (const char* part : {"KH840-6", "KO804-6"}) {
        SCOPED_TRACE(part);
        const std::shared_ptr<const DEV_DEVICE> device = ddb_create_device(dev_find_part_by_name(part), 12, 10);
        const ROUTE_DEVICE view(device);
        const DYGR_FANOUT_LIMITS limits(view.graph(), device->get_basic_info()->get_element_descs());
        int pmuxes = 0, selects = 0, tiles_told = 0;
        for (uint32_t node = 0; node < view.size(); ++node) {
            const DYGR_ROUTE_ELEMENT& e = view.element(node);
            std::vector<uint32_t> expected;
            for (uint32_t i = 0; i < e.get_fanout_size(); ++i) {
                const uint32_t next = dygr_node_of_gid(e.get_fanout_incl_purely_redundant_edges(i));
                const DYGR_ROUTE_ELEMENT& n = view.element(next);
                const bool lab_clock_line = n.get_element_enum() == DEV_ELEMENT_LAB_RE && DYGR_LAYOUT::is_lab_clock_line_index(n.get_index());
                if (!is_zipi_clock_input(view, node) || (e.get_element_enum() == DEV_ELEMENT_PMUX && lab_clock_line))
                    expected.push_back(next);
            }
            if (is_zipi_clock_input(view, node)) ++(e.get_element_enum() == DEV_ELEMENT_PMUX ? pmuxes : selects);
            ASSERT_EQ(row(view.fanouts(node)), expected) << "node " << node;
            view.for_each_fanout(node, [&](uint32_t next, std::optional<ROUTE_TILE> tile) {
                if (!tile) return;
                ++tiles_told;
                ASSERT_EQ(tile->x, view.x(next)) << node << " " << next;
                ASSERT_EQ(tile->y, view.y(next)) << node << " " << next;
            });
            for (uint32_t i = 0; i < e.get_fanout_size(); ++i) {
                const uint32_t next = dygr_node_of_gid(e.get_fanout_incl_purely_redundant_edges(i));
                ASSERT_EQ(view.drives(node, next), std::count(expected.begin(), expected.end(), next) > 0) << node << " " << next;
            }
            ASSERT_EQ(view.fanout_limit(node, false), limits.limit(node, false)) << "node " << node;
            ASSERT_EQ(view.fanout_limit(node, true), limits.limit(node, true)) << "node " << node;
        }
        EXPECT_GT(pmuxes, 0);
        if (std::string(part) == "KH840-6") EXPECT_GT(selects, 0);
        EXPECT_GT(tiles_told, 0);
    }
}

void expect_same_view(const ROUTE_DEVICE& a, const ROUTE_DEVICE& b) {
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a.delay_per_tile(), b.delay_per_tile());
    for (uint32_t node = 0; node < a.size(); ++node) {
        SCOPED_TRACE(node);
        ASSERT_EQ(a.delay(node), b.delay(node));
        ASSERT_EQ(a.x(node), b.x(node));
        ASSERT_EQ(a.y(node), b.y(node));
        ASSERT_EQ(a.reach(node), b.reach(node));
        ASSERT_EQ(row(a.fanouts(node)), row(b.fanouts(node)));
        ASSERT_EQ(a.ends_in_own_tile(node), b.ends_in_own_tile(node));
        ASSERT_EQ(a.is_zipi_site(node), b.is_zipi_site(node));
        ASSERT_EQ(a.is_forbidden(node), b.is_forbidden(node));
        ASSERT_EQ(a.is_dedicated(node), b.is_dedicated(node));
        ASSERT_EQ(a.ends_in_own_tile(node), b.ends_in_own_tile(node));
        ASSERT_EQ(a.fanout_limit(node, false), b.fanout_limit(node, false));
        ASSERT_EQ(a.fanout_limit(node, true), b.fanout_limit(node, true));
    }
    const int cols = a.place_info().get_num_cols(), rows = a.place_info().get_num_rows();
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            EXPECT_EQ(a.lab_input_lines(x, y), b.lab_input_lines(x, y)) << x << "," << y;
            EXPECT_EQ(a.lab_output_lines(x, y), b.lab_output_lines(x, y)) << x << "," << y;
        }
    }
}

// The view is built on the workers by blocks of nodes and by tiles; a die of several blocks.
TEST(FitterRouteDevice, ViewIsTheSameForEveryThreadCount) {
    const std::shared_ptr<const DEV_DEVICE> device = ddb_create_device(dev_find_part_by_name("KO804-6"), 26, 22);
    const auto built_with = [&](int threads) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
        return std::make_unique<const ROUTE_DEVICE>(device);
    };
    const auto one = built_with(1);
    ASSERT_GT(one->size(), 4 * ROUTE_NODE_BLOCK);
    expect_same_view(*one, *built_with(4));
}

// The view is kept while its device stays current; once let go, it is freed when no one else holds
// it, and the next request builds a new one.
TEST(FitterRouteDevice, ForgottenViewIsFreedAndMadeAgainOnRequest) {
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name("KO804-6"), 12, 10));
    std::weak_ptr<const ROUTE_DEVICE> first = ROUTE_DEVICE::of_current_device();
    EXPECT_EQ(first.lock(), ROUTE_DEVICE::of_current_device());
    ROUTE_DEVICE::forget_current_device();
    EXPECT_TRUE(first.expired());
    const std::shared_ptr<const ROUTE_DEVICE> again = ROUTE_DEVICE::of_current_device();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(&again->device(), DMGR_UTILITY::get_current_device_shared().get());
    DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace
