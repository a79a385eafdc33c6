// The solve's contract: capacities and area handling, fixed nodes, the choice of cuts, the calls
// to the callback, the hierarchy it leaves, and its repeatability.
#include "ccl/ccl_cfg_ini.h"
#include "fitter_part_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <set>

namespace {

using PARTITIONER::HIERARCHY;
using PARTITIONER::NBUILDER;
using PARTITIONER::NETLIST;
using PARTITIONER::PROBLEM;
using PARTITIONER::SOLVE;

// A callback that records what the solve asks and answers from its settings.
struct RECORDING_CALLBACK : SOLVE::SOLVE_CALLBACK {
    int32_t reject_direction = 0;  // 0: none, -1: every region
    double y_cost_factor = 1.0;    // slot 4 answers this times slot 3
    bool timing_result = true;
    bool tracing = false;
    // Run inside update_timing before it returns, which lets a test change the netlist between two
    // levels of the solve.
    std::function<void()> on_timing;
    int32_t timing_calls = 0;
    std::vector<int32_t> directions;
    std::vector<std::vector<HIERARCHY::BBOX>> traced;

    bool is_legal_region(const NETLIST*, const PROBLEM*, int32_t direction, int32_t, int32_t, int32_t, int32_t) override {
        // Recorded before the answer is given, so regions that are then rejected appear in the
        // list too.
        directions.push_back(direction);
        // True means legal. With 2 the X cuts are refused and the Y cuts pass; with -1 each region
        // is refused; 0 matches no axis, so each one passes.
        return reject_direction != -1 && reject_direction != direction;
    }
    double estimate_wire_cost_x(int32_t, int32_t, int32_t, int32_t, int32_t, bool) override { return 2.0; }
    // A factor of 1 ties the two axes at 2.0. A factor of 10 makes this 20.0 against 2.0, which is
    // how a test steers the choice of axis.
    double estimate_wire_cost_y(int32_t, int32_t, int32_t, int32_t, int32_t, bool) override { return 2.0 * y_cost_factor; }
    bool trace_enabled() override { return tracing; }
    void write_trace_partition(const std::vector<HIERARCHY::BUCKET>& buckets) override {
        traced.emplace_back();
        // Keeps the boxes only, one list per call, so the record does not depend on buckets that
        // change later in the solve.
        for (const HIERARCHY::BUCKET& bucket : buckets) traced.back().push_back(bucket.get_bbox());
    }
    bool update_timing() override {
        ++timing_calls;
        if (on_timing) on_timing();
        return timing_result;
    }
};

struct PartSolve : testing::Test {
    // Configuration values outlast a single test, so they are cleared here, also when a test ended
    // early on a failed ASSERT.
    void TearDown() override { cfg_clear_values(); }
};

int32_t part_of(const NETLIST& netlist, int32_t node) { return netlist.get_node(node).get_part(); }

// Parts of capacity 3 and 5 hold 3 + 5 = 8 nodes when capacities add up, but only 5 when the
// largest counts. The cases sit at each limit and one unit above it.
TEST_F(PartSolve, LoadMustFitTheSumOrTheLargestPartCapacity) {
    struct CASE {
        const char* name;
        PROBLEM::AREA_HANDLING_TYPE ah;
        int32_t nodes;
        bool solved;
    };
    const CASE cases[] = {
        {"capacities add up: full", PROBLEM::AH_SUM, 8, true},
        {"capacities add up: one unit over", PROBLEM::AH_SUM, 9, false},
        {"largest counts: one side as full as the larger part", PROBLEM::AH_MAX, 5, true},
        {"largest counts: one unit over the larger part", PROBLEM::AH_MAX, 6, false},
        {"largest counts: the overload of the sum", PROBLEM::AH_MAX, 9, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        PROBLEM problem;
        problem.define_grid(2, 1);
        problem.get_part(0).set_cap({3});
        problem.get_part(1).set_cap({5});
        problem.set_ah({c.ah});
        std::vector<PART_TEST_EDGE> chain;
        for (int32_t i = 1; i < c.nodes; ++i) chain.push_back({1, {i - 1, i}});
        std::unique_ptr<NETLIST> netlist = make_unit_netlist(c.nodes, chain);
        SOLVE::SOLVE_CALLBACK callback;
        SOLVE solve(*netlist, problem, callback);
        EXPECT_EQ(solve.go(), c.solved);
        // The figures are those of the latest solve and belong to the class, so they must be read
        // before another solve runs.
        EXPECT_EQ(SOLVE::last_figures().solved, c.solved);
        // A failed solve promises no placement, so the loads are counted only after a success.
        if (!c.solved) continue;
        int32_t on_part[2] = {0, 0};
        for (int32_t node = 0; node < c.nodes; ++node) ++on_part[part_of(*netlist, node)];
        EXPECT_LE(on_part[0], 3);
        EXPECT_LE(on_part[1], 5);
        // Full counts as 1.0 where capacities add up. A dimension handled by its largest part must
        // leave the ratio at 0.0, even when that part is full.
        EXPECT_LE(SOLVE::last_figures().max_load_ratio, c.ah == PROBLEM::AH_SUM ? 1.0 : 0.0);
    }
}

// The left half holds most of dimension 0, the right half most of dimension 1: no split holds
// each side to its share of both, yet the capacities hold every node.
TEST_F(PartSolve, SidesWhoseCapacitySharesDifferByDimensionStillTakeTheLoad) {
    PROBLEM problem;
    problem.define_grid(4, 1);
    // The left half has 100 of the 110 units of dimension 0 but only 10 of the 110 of dimension 1.
    // Its proportional share of ten nodes would be about 9 by the first and less than 1 by the
    // second.
    for (int32_t part = 0; part < 4; ++part) problem.get_part(part).set_cap(part < 2 ? std::vector<int64_t>{50, 5} : std::vector<int64_t>{5, 50});
    std::vector<PART_TEST_EDGE> chain;
    for (int32_t i = 1; i < 10; ++i) chain.push_back({1, {i - 1, i}});
    std::unique_ptr<NETLIST> netlist = make_part_netlist(std::vector<std::vector<int64_t>>(10, {1, 1}), chain);
    SOLVE::SOLVE_CALLBACK callback;
    SOLVE solve(*netlist, problem, callback);
    ASSERT_TRUE(solve.go());
    std::vector<int64_t> on_part(4, 0);
    for (int32_t node = 0; node < 10; ++node) ++on_part[size_t(part_of(*netlist, node))];
    // A node takes one unit of each dimension, so the scarcer one decides: min(50, 5) = 5 nodes in
    // each part, whichever half it is in.
    for (int32_t part = 0; part < 4; ++part) EXPECT_LE(on_part[size_t(part)], 5) << "part " << part;
    EXPECT_LE(SOLVE::last_figures().max_load_ratio, 1.0);
}

// Capacities that admit only a few placements: every node fits some part, but only if the nodes
// are spread just so. Each part's capacity vector is given; a node's demand is its vector.
TEST_F(PartSolve, NodesThatFitOnlyAFewWaysAreStillPlacedUnderEveryPartsCapacity) {
    struct CASE {
        const char* name;
        std::vector<std::vector<int64_t>> parts;  // a row of parts
        std::vector<std::vector<int64_t>> nodes;
        std::vector<PART_TEST_EDGE> edges;
    };
    // In the first case the two large nodes fill part 0 exactly, 40 + 40 = 80, and the small one
    // would make it 82. In the second a large node uses up all 20 of its part, so the large ones
    // take parts 1 and 3, and the four small ones go to parts 0 and 2. The heavy edge of weight 10
    // must therefore be cut.
    const CASE cases[] = {
        // Only part 0 has the first resource, and it takes both large nodes only without the
        // small one, which every start grown from a node's neighbours puts beside one of them.
        {"a tight split that a grown start misses",
         {{2, 2, 80}, {0, 2, 80}},
         {{1, 1, 40}, {1, 1, 40}, {0, 0, 2}},
         {{1, {2, 0}}, {1, {2, 1}}}},
        // Each large node needs a whole part of its own, and one of the two parts with the first
        // resource: the sums of the left half take both, its parts do not. Their heavy edge pulls
        // them into one half.
        {"large nodes that need parts of their own",
         {{0, 1, 20}, {10, 1, 20}, {0, 1, 20}, {10, 1, 20}},
         {{1, 1, 20}, {1, 1, 20}, {0, 0, 5}, {0, 0, 5}, {0, 0, 5}, {0, 0, 5}},
         {{10, {0, 1}}, {1, {2, 3}}, {1, {4, 5}}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        PROBLEM problem;
        problem.define_grid(static_cast<int32_t>(c.parts.size()), 1);
        for (size_t part = 0; part < c.parts.size(); ++part) problem.get_part(static_cast<int32_t>(part)).set_cap(c.parts[part]);
        std::unique_ptr<NETLIST> netlist = make_part_netlist(c.nodes, c.edges);
        SOLVE::SOLVE_CALLBACK callback;
        SOLVE solve(*netlist, problem, callback);
        ASSERT_TRUE(solve.go());
        // The number of dimensions is read from the first part, so within a case the vectors must
        // have one length.
        const size_t dims = c.parts[0].size();
        // The loads are added up again from the nodes' demands, so the check does not rest on the
        // figures the solve reports about itself.
        std::vector<std::vector<int64_t>> load(c.parts.size(), std::vector<int64_t>(dims, 0));
        for (size_t node = 0; node < c.nodes.size(); ++node) {
            for (size_t k = 0; k < dims; ++k) load[size_t(part_of(*netlist, int32_t(node)))][k] += c.nodes[node][k];
        }
        for (size_t part = 0; part < c.parts.size(); ++part) {
            for (size_t k = 0; k < dims; ++k) EXPECT_LE(load[part][k], c.parts[part][k]) << "part " << part << ", dimension " << k;
        }
    }
}

TEST_F(PartSolve, FixedNodesEndInTheirPartsAndTheirEdgeStaysCut) {
    // 0 - 1 - 2 - 3 in a chain plus an edge 0 - 3; 0 fixed to the right end, 3 to the left.
    std::unique_ptr<NETLIST> netlist = make_unit_netlist(4, {{5, {0, 1}}, {5, {1, 2}}, {5, {2, 3}}, {9, {0, 3}}});
    // A fixed node needs a part as well as the flag; the netlist's own check reports one without.
    netlist->get_node(0).set_part(3);
    netlist->get_node(0).set_fixed(true);
    netlist->get_node(3).set_part(0);
    netlist->get_node(3).set_fixed(true);
    // Four parts of capacity 1 for four nodes, so each part ends with exactly one node.
    const PROBLEM problem = make_part_problem(4, 1, {1});
    SOLVE::SOLVE_CALLBACK callback;
    SOLVE solve(*netlist, problem, callback);
    ASSERT_TRUE(solve.go());
    EXPECT_EQ(part_of(*netlist, 0), 3);
    EXPECT_EQ(part_of(*netlist, 3), 0);
    // The first cut decides this. With node 1 beside node 0 on the right, it cuts the edges 1 - 2
    // and 0 - 3, 5 + 9 = 14; with nodes 1 and 2 exchanged it would cut all four, 24.
    EXPECT_EQ(part_of(*netlist, 1), 2);  // next to its fixed neighbour, as the chain asks
    EXPECT_EQ(part_of(*netlist, 2), 1);
    // With one node in each part no edge can stay inside one, so all four are cut: 5 + 5 + 5 + 9 =
    // 24.
    EXPECT_EQ(part_cut(*netlist), (std::pair<int64_t, int64_t>{4, 24}));
    EXPECT_TRUE(netlist->get_node(0).is_fixed());

    netlist->get_node(1).set_part(7);  // a fixed node off the grid cannot be solved
    netlist->get_node(1).set_fixed(true);
    // The solve reports the impossible node by returning false, not by an internal error.
    EXPECT_FALSE(solve.go());
}

// Each case checks three things at the root: the axis, where 1 is Y and 2 is X, the box of the
// lower half, and whether the cut came from the table. Without a usable table line the cut falls
// in the middle, at 3 of 6 columns.
TEST_F(PartSolve, RootCutFollowsTheCutTableThenTheWireCost) {
    struct CASE {
        const char* name;
        int32_t columns, rows;
        std::vector<std::pair<PROBLEM::CUT, int32_t>> cuts;  // with their priorities
        const char* drop;                                    // null: unset
        double y_cost_factor;
        int32_t axis;
        HIERARCHY::BBOX low_half;
        uint8_t from_table;
    };
    // A cut at 2 runs between columns 1 and 2, so the lower half covers columns 0 and 1.
    const PROBLEM::CUT x2{2, PROBLEM::CUT_AXIS_X};
    const CASE cases[] = {
        {"a table line", 6, 1, {{x2, 2}}, nullptr, 1.0, 2, {0, 2, 0, 1}, 1},
        {"a line dropped by its priority", 6, 1, {{x2, 2}}, "3", 1.0, 2, {0, 3, 0, 1}, 0},
        {"a line kept by -1", 6, 1, {{{4, PROBLEM::CUT_AXIS_X}, -5}}, "-1", 1.0, 2, {0, 4, 0, 1}, 1},
        {"lines on the border", 6, 1, {{{0, PROBLEM::CUT_AXIS_X}, 2}, {{6, PROBLEM::CUT_AXIS_X}, 2}}, nullptr, 1.0, 2, {0, 3, 0, 1}, 0},
        {"a line on an axis one part wide", 6, 1, {{{1, PROBLEM::CUT_AXIS_Y}, 9}}, nullptr, 1.0, 2, {0, 3, 0, 1}, 0},
        {"higher priority first", 6, 2, {{x2, 2}, {{1, PROBLEM::CUT_AXIS_Y}, 3}}, nullptr, 1.0, 1, {0, 6, 0, 1}, 1},
        {"nearer the middle first", 6, 1, {{{1, PROBLEM::CUT_AXIS_X}, 2}, {{4, PROBLEM::CUT_AXIS_X}, 2}}, nullptr, 1.0, 2, {0, 4, 0, 1}, 1},
        {"X before Y on a tie", 4, 4, {{x2, 1}, {{2, PROBLEM::CUT_AXIS_Y}, 1}}, nullptr, 1.0, 2, {0, 2, 0, 4}, 1},
        {"equal wire costs", 4, 4, {}, nullptr, 1.0, 2, {0, 2, 0, 4}, 0},
        {"vertical wires dearer", 4, 4, {}, nullptr, 10.0, 1, {0, 4, 0, 2}, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A line is dropped when its priority is below this value: 2 is below 3, so the cut
        // returns to the middle. With -1 even a line of priority -5 is kept.
        if (c.drop) cfg_set_value("part_solve_drop_cut_prio_below", c.drop);
        PROBLEM problem = make_part_problem(c.columns, c.rows, {4});
        // The fourth value is the priority and the last one enables the line.
        for (const auto& [cut, priority] : c.cuts) problem.get_cuts()[cut] = {-1, 0, 0.0, priority, true};
        // One part could hold all four nodes, so capacity puts no pressure on where the root is
        // cut.
        std::unique_ptr<NETLIST> netlist = make_unit_netlist(4, {{1, {0, 1, 2, 3}}});
        RECORDING_CALLBACK callback;
        callback.y_cost_factor = c.y_cost_factor;
        SOLVE solve(*netlist, problem, callback);
        ASSERT_TRUE(solve.go());
        const HIERARCHY& hierarchy = *solve.get_hierarchy();
        EXPECT_EQ(hierarchy.get_bucket(0).get_cut_axis(), c.axis);
        EXPECT_EQ(hierarchy.get_bucket(0).get_cut_from_table(), c.from_table);
        // The first child is the half with the lower coordinates. Of the lines at 1 and 4, the
        // second is nearer the middle at 3, so this box then ends at 4.
        EXPECT_EQ(hierarchy.get_bucket(hierarchy.get_bucket(0).get_children().at(0)).get_bbox(), c.low_half);
        // Clears the drop value inside the loop, since TearDown runs only after the whole table
        // and the next case would inherit it.
        cfg_clear_values();
    }
}

TEST_F(PartSolve, DisabledCutLinesAndBadDropValuesFallBackToTheDefaults) {
    PROBLEM problem = make_part_problem(6, 1, {4});
    // Disabled by its last value. It has the higher priority, so it would win over the line at 1
    // if it were considered.
    problem.get_cuts()[{2, PROBLEM::CUT_AXIS_X}] = {-1, 0, 0.0, 2, false};
    // Priority 0 is not below the default limit of 0, so this line is kept.
    problem.get_cuts()[{1, PROBLEM::CUT_AXIS_X}] = {-1, 0, 0.0, 0, true};
    cfg_set_value("part_solve_drop_cut_prio_below", "two");  // not a number: the default 0
    std::unique_ptr<NETLIST> netlist = make_unit_netlist(2, {});
    SOLVE::SOLVE_CALLBACK callback;
    SOLVE solve(*netlist, problem, callback);
    ASSERT_TRUE(solve.go());
    const HIERARCHY& hierarchy = *solve.get_hierarchy();
    // The box tells the outcomes apart: it ends at 1 when the enabled line is used, would end at 2
    // if the disabled one counted, and at 3 if no line did.
    EXPECT_EQ(hierarchy.get_bucket(hierarchy.get_bucket(0).get_children().at(0)).get_bbox(), (HIERARCHY::BBOX{0, 1, 0, 1}));
}

// A rejection leads to a second try on the other axis, and if that is rejected too, the cut stands
// all the same. A half one part wide has no other axis, so its X cut is kept as well. This is why
// the solve succeeds in all three cases.
TEST_F(PartSolve, RejectedRegionsAreRecutOnTheOtherAxisOnce) {
    struct CASE {
        const char* name;
        int32_t reject_direction;
        int32_t root_axis;
        int32_t rejected;  // regions rejected over the whole solve
    };
    const CASE cases[] = {
        {"nothing rejected", 0, 2, 0},
        {"X cuts rejected", 2, 1, 6},       // the root's two halves, then the four of its halves' X cuts
        {"everything rejected", -1, 1, 8},  // the root's halves twice over, then the four of the next level
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<NETLIST> netlist = make_unit_netlist(4, {});
        const PROBLEM problem = make_part_problem(2, 2, {1});
        RECORDING_CALLBACK callback;
        callback.reject_direction = c.reject_direction;
        SOLVE solve(*netlist, problem, callback);
        ASSERT_TRUE(solve.go());
        EXPECT_EQ(solve.get_hierarchy()->get_bucket(0).get_cut_axis(), c.root_axis);
        EXPECT_EQ(SOLVE::last_figures().rejected_regions, c.rejected);
        // Rejected tries leave no buckets behind: the tree has 1 + 2 + 4 = 7 in each case.
        EXPECT_EQ(solve.get_hierarchy()->get_num_buckets(), 7);
    }
}

// Four parts in a row take two levels of cuts. Timing is updated after each, so two calls go with
// 1 + 2 + 4 = 7 buckets; a failure after the first level stops at one call and 1 + 2 = 3.
TEST_F(PartSolve, TimingIsUpdatedOncePerLevelAndItsFailureEndsTheSolve) {
    for (const bool timing_result : {true, false}) {
        SCOPED_TRACE(timing_result);
        std::unique_ptr<NETLIST> netlist = make_unit_netlist(4, {});
        const PROBLEM problem = make_part_problem(4, 1, {1});
        RECORDING_CALLBACK callback;
        callback.timing_result = timing_result;
        SOLVE solve(*netlist, problem, callback);
        EXPECT_EQ(solve.go(), timing_result);
        EXPECT_EQ(callback.timing_calls, timing_result ? 2 : 1);
        EXPECT_EQ(solve.get_hierarchy()->get_num_buckets(), timing_result ? 7 : 3);  // the first level stays
        EXPECT_TRUE(callback.traced.empty());  // tracing is off
    }
}

TEST_F(PartSolve, EachLevelsNewBucketsAreTracedWhenTracingIsOn) {
    std::unique_ptr<NETLIST> netlist = make_unit_netlist(4, {});
    const PROBLEM problem = make_part_problem(4, 1, {1});
    RECORDING_CALLBACK callback;
    callback.tracing = true;
    SOLVE solve(*netlist, problem, callback);
    ASSERT_TRUE(solve.go());
    // One list per level, holding only the buckets made there; the root is not traced.
    const std::vector<std::vector<HIERARCHY::BBOX>> expected{
        {{0, 2, 0, 1}, {2, 4, 0, 1}},
        {{0, 1, 0, 1}, {1, 2, 0, 1}, {2, 3, 0, 1}, {3, 4, 0, 1}},
    };
    EXPECT_EQ(callback.traced, expected);
    // Legality is asked once for each new region: two on the first level and four on the second,
    // all from X cuts on a grid one row high.
    EXPECT_EQ(callback.directions, (std::vector<int32_t>(6, PROBLEM::CUT_AXIS_X)));
}

TEST_F(PartSolve, CallbackWithoutAnswersGivesTheBaseDefaults) {
    // Overrides the weight alone, to show that the base's wire estimates return get_cost_weight()
    // and so follow it.
    struct WEIGHTED : SOLVE::SOLVE_CALLBACK {
        double get_cost_weight() override { return 3.0; }
    };
    SOLVE::SOLVE_CALLBACK base;
    WEIGHTED weighted;
    // The base answers without looking at the netlist or the problem, so null pointers do here.
    EXPECT_TRUE(base.is_legal_region(nullptr, nullptr, 1, 0, 1, 0, 1));
    EXPECT_EQ(base.get_cost_weight(), 1.0);
    EXPECT_EQ(base.estimate_wire_cost_x(0, 4, 0, 4, 10, false), 1.0);
    EXPECT_EQ(base.estimate_wire_cost_y(0, 4, 0, 4, 10, false), 1.0);
    EXPECT_EQ(weighted.estimate_wire_cost_y(0, 4, 0, 4, 10, false), 3.0);
    EXPECT_FALSE(base.trace_enabled());
    EXPECT_TRUE(base.update_timing());
    // These two return nothing; the test only asks that the base can be called without overriding
    // them.
    base.write_trace_partition({});
    base.set_debug(true);
}

TEST_F(PartSolve, LeavesAreThePartsAndHoldEveryNodeOnce) {
    std::vector<PART_TEST_EDGE> edges;
    // Within an edge the three pins always differ, so none is lost as a repeat: edge 0 joins nodes
    // 0, 1 and 7, edge 1 joins 1, 6 and 8. The weights run from 1 to 3.
    for (int32_t i = 0; i < 12; ++i) edges.push_back({static_cast<uint64_t>(1 + i % 3), {i, (i * 5 + 1) % 12, (i + 7) % 12}});
    std::unique_ptr<NETLIST> netlist = make_unit_netlist(12, edges);
    // Six parts of capacity 2 for twelve nodes leave no slack, so each part must end up full.
    const PROBLEM problem = make_part_problem(3, 2, {2});
    SOLVE::SOLVE_CALLBACK callback;
    SOLVE solve(*netlist, problem, callback);
    ASSERT_TRUE(solve.go());
    const HIERARCHY& hierarchy = *solve.get_hierarchy();
    std::vector<int32_t> leaves, nodes(12);
    hierarchy.gather_leaf_buckets(leaves);
    ASSERT_EQ(leaves.size(), 6u);
    std::set<int32_t> parts;
    for (int32_t leaf : leaves) {
        const HIERARCHY::BUCKET& bucket = hierarchy.get_bucket(leaf);
        const auto [xl, xe, yl, ye] = bucket.get_bbox();
        ASSERT_EQ(xe - xl, 1);
        ASSERT_EQ(ye - yl, 1);
        const int32_t part = problem.get_part_const(xl, yl).get_id();
        parts.insert(part);
        // A leaf was never cut, which shows as axis 0.
        EXPECT_EQ(bucket.get_cut_axis(), 0);
        for (int32_t node : bucket.get_nodes()) EXPECT_EQ(part_of(*netlist, node), part);
    }
    // Six leaves with six distinct part ids cover the whole grid.
    EXPECT_EQ(parts.size(), 6u);
    std::iota(nodes.begin(), nodes.end(), 0);
    // The check requires each listed node in exactly one leaf, so passing all twelve rules out
    // nodes lost or doubled on the way down.
    EXPECT_TRUE(hierarchy.sanity(nodes));
}

// Two cliques of four joined by one edge on a row of eight parts: the grid is lightly filled, so
// a clique fits the free room of a part and is never split for balance; the two share a part when
// it holds both.
TEST_F(PartSolve, ACliqueThatFitsAPartsFreeRoomStaysWholeInALightlyFilledGrid) {
    const std::vector<PART_TEST_EDGE> edges{{10, {0, 1, 2, 3}}, {10, {4, 5, 6, 7}}, {1, {3, 4}}};
    // With capacity 5 a part that holds one clique has room for a single node more, so the cliques
    // stay apart. With 10 one part takes all eight nodes, and sharing it saves cutting the edge of
    // weight 1.
    for (const auto& [capacity, shared] : {std::pair{int64_t{5}, false}, std::pair{int64_t{10}, true}}) {
        SCOPED_TRACE(capacity);
        std::unique_ptr<NETLIST> netlist = make_unit_netlist(8, edges);
        const PROBLEM problem = make_part_problem(8, 1, {capacity});
        SOLVE::SOLVE_CALLBACK callback;
        SOLVE solve(*netlist, problem, callback);
        ASSERT_TRUE(solve.go());
        for (int32_t node : {1, 2, 3}) EXPECT_EQ(part_of(*netlist, node), part_of(*netlist, 0));
        for (int32_t node : {5, 6, 7}) EXPECT_EQ(part_of(*netlist, node), part_of(*netlist, 4));
        EXPECT_EQ(part_of(*netlist, 0) == part_of(*netlist, 4), shared);
    }
}

TEST_F(PartSolve, TheSameSeedGivesTheSameParts) {
    const auto solve_once = [](int32_t seed) {
        std::vector<PART_TEST_EDGE> edges;
        // The two pins of an edge never coincide, because 7i + 3 and i differ by the odd number 6i
        // + 3, which no multiple of 32 can equal.
        for (int32_t i = 0; i < 40; ++i) edges.push_back({static_cast<uint64_t>(1 + i % 4), {i % 32, (i * 7 + 3) % 32}});
        std::unique_ptr<NETLIST> netlist = make_unit_netlist(32, edges);
        // The seed belongs to the netlist and must be set before the solve that uses it.
        netlist->rand_seed(seed);
        const PROBLEM problem = make_part_problem(4, 2, {5});
        SOLVE::SOLVE_CALLBACK callback;
        SOLVE solve(*netlist, problem, callback);
        EXPECT_TRUE(solve.go());
        std::vector<int32_t> parts;
        for (int32_t node = 0; node < 32; ++node) parts.push_back(part_of(*netlist, node));
        // The second run starts with the parts of the first still in the nodes. Neither these nor
        // the random numbers already drawn may change the result.
        EXPECT_TRUE(solve.go());  // again on the same netlist
        for (int32_t node = 0; node < 32; ++node) EXPECT_EQ(part_of(*netlist, node), parts[node]);
        return parts;
    };
    // The two calls build their netlists separately, so equal results also mean that nothing
    // depends on object addresses or on an earlier solve.
    EXPECT_EQ(solve_once(17), solve_once(17));
}

TEST_F(PartSolve, EdgesRecreatedBetweenLevelsSteerTheNextLevel) {
    // Two cliques of four go to the two halves of a 4 x 1 grid; inside the first, the pairs that
    // share a part follow the edges of the moment.
    const std::vector<PART_TEST_EDGE> cliques{{10, {0, 1, 2, 3}}, {10, {4, 5, 6, 7}}};
    // Takes the pairs by value, puts them in front and appends the clique edges, so both edge sets
    // differ only in the pairs.
    const auto with = [&](std::vector<PART_TEST_EDGE> pairs) {
        pairs.insert(pairs.end(), cliques.begin(), cliques.end());
        return pairs;
    };
    for (const bool recreate : {false, true}) {
        SCOPED_TRACE(recreate);
        std::unique_ptr<NETLIST> netlist = make_unit_netlist(8, with({{5, {0, 1}}, {5, {2, 3}}}));
        // Eight nodes fill the four parts exactly, two in each. A clique of four is therefore cut
        // however it is halved, and only the edges of weight 5 make one halving cheaper than
        // another.
        const PROBLEM problem = make_part_problem(4, 1, {2});
        RECORDING_CALLBACK callback;
        if (recreate) {
            // Called after each level, so the first call takes effect before the halves are cut.
            // The later call makes the same edges again.
            callback.on_timing = [&] {
                const std::vector<PART_TEST_EDGE> edges = with({{5, {0, 2}}, {5, {1, 3}}});
                NBUILDER builder;
                // The node count must equal the netlist's 8, or recreate_edges refuses the builder
                // and the old edges stay.
                builder.alloc(static_cast<int32_t>(edges.size()), 8);
                for (size_t e = 0; e < edges.size(); ++e) {
                    builder.get_edge(static_cast<int32_t>(e))->set_weight(edges[e].weight);
                    for (int32_t pin : edges[e].pins) builder.get_edge(static_cast<int32_t>(e))->add_conn(builder.get_node(pin));
                }
                // ASSERT_TRUE returns from the function it stands in, so this lambda must return
                // void. A failure leaves the callback, not the test body.
                ASSERT_TRUE(builder.recreate_edges(*netlist));
            };
        }
        SOLVE solve(*netlist, problem, callback);
        ASSERT_TRUE(solve.go());
        // With the original pairs, 0 and 1 share a part, since separating them and 2 from 3 would
        // cut another 5 + 5 = 10. With the new pairs the same reasoning holds for 0 and 2.
        EXPECT_EQ(part_of(*netlist, 0) == part_of(*netlist, 1), !recreate);
        EXPECT_EQ(part_of(*netlist, 0) == part_of(*netlist, 2), recreate);
    }
}

}  // namespace
