// The partitioner's records: the grid and its cut table, the builder's words and the netlist it
// makes, the netlist's own check, and the hierarchy's bound, copy and check.
#include "fitter_part_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using PARTITIONER::HIERARCHY;
using PARTITIONER::NBUILDER;
using PARTITIONER::NETLIST;
using PARTITIONER::PROBLEM;

// The id is y * columns + x: on this grid of three columns, position (2, 1) is part 1 * 3 + 2 = 5.
TEST(PartProblem, GridPartsAreNumberedByRowsAndFoundByPosition) {
    PROBLEM problem;
    problem.define_grid(3, 2);
    EXPECT_EQ(problem.get_num_parts(), 6);
    EXPECT_EQ(problem.get_max_x(), 3);
    EXPECT_EQ(problem.get_max_y(), 2);
    for (int32_t id = 0; id < 6; ++id) {
        const PROBLEM::PART& part = problem.get_part_const(id);
        EXPECT_EQ(part.get_id(), id);
        // Compares addresses, so the lookup by position must return the very object that the
        // lookup by id returns, not an equal copy.
        EXPECT_EQ(&problem.get_part_const(part.get_x(), part.get_y()), &part);
    }
    EXPECT_EQ(problem.get_part(2, 1).get_id(), 5);
    // Column 3 is one past the last. The second argument is the text of the violated condition, so
    // rewording that check in the partitioner means changing it here too.
    EXPECT_INTERNAL_ERROR(problem.get_part(3, 0), "x >= 0 && x < m_columns && y >= 0 && y < m_rows");
    EXPECT_INTERNAL_ERROR(problem.get_part_const(6), "id >= 0 && id < get_num_parts()");
    EXPECT_INTERNAL_ERROR(problem.define_grid(0, 4), "columns > 0 && rows > 0");
}

// The entries go in as X=7, Y=40, Y=2 and come out as Y=2, Y=40, X=7. Axis Y sorts before X
// whatever the position, and positions sort as numbers. The solve walks this table, so the order
// is part of its contract.
TEST(PartProblem, CutTableIsOrderedByAxisThenPositionAndPrintsItsLines) {
    PROBLEM problem;
    problem.get_cuts()[{7, PROBLEM::CUT_AXIS_X}] = {-1, 0, 0.0, 3, true};
    // An empty value still creates a table entry, and the printed list depends on the key alone.
    problem.get_cuts()[{40, PROBLEM::CUT_AXIS_Y}] = {};
    problem.get_cuts()[{2, PROBLEM::CUT_AXIS_Y}] = {};
    std::vector<std::string> printed;
    for (const auto& [cut, details] : problem.get_cuts()) printed.push_back(cut.print());
    EXPECT_EQ(printed, (std::vector<std::string>{"Y=2", "Y=40", "X=7"}));
    EXPECT_EQ((PROBLEM::CUT{120, PROBLEM::CUT_AXIS_X}.print()), "X=120");
    EXPECT_EQ(problem.get_cuts().at({7, PROBLEM::CUT_AXIS_X}).priority, 3);
}

TEST(PartProblem, AreaHandlingReadsBackAndDimensionsNeverSetAddUp) {
    PROBLEM problem;
    problem.set_ah({PROBLEM::AH_SUM, PROBLEM::AH_MAX});
    EXPECT_EQ(problem.get_ah(0), PROBLEM::AH_SUM);
    EXPECT_EQ(problem.get_ah(1), PROBLEM::AH_MAX);
    // Dimension 2 was never set and reads as a sum. Reading it must not lengthen the stored list,
    // which the size of 2 below confirms.
    EXPECT_EQ(problem.get_ah(2), PROBLEM::AH_SUM);
    EXPECT_EQ(problem.get_ah().size(), 2u);
}

TEST(PartBuilder, WeightKeepsTheFlagBitsAboveItAndTheNetlistMapsThem) {
    // Builder flag bit b becomes 0x10 << b in the netlist's flags: bits 1 and 2 give 0x20 | 0x40 =
    // 0x60.
    struct CASE {
        std::vector<int32_t> bits;
        uint32_t netlist_flags;
    };
    const CASE cases[] = {{{}, 0u}, {{0}, 0x10u}, {{1, 2}, 0x60u}, {{0, 1, 2}, 0x70u}};
    for (const CASE& c : cases) {
        NBUILDER builder;
        builder.alloc(1, 2);
        builder.get_node(0)->set_occ({1});
        builder.get_node(1)->set_occ({1});
        NBUILDER::VEDGE* edge = builder.get_edge(0);
        // The flags are set before the weight, so a weight setter that overwrote the whole word
        // would lose them and fail the checks below.
        for (int32_t bit : c.bits) edge->set_flag(bit, true);
        edge->set_weight((uint64_t{7} << 59) | 12345);  // bits above the mask are dropped
        EXPECT_EQ(edge->get_weight(), 12345u);
        // A bit must read true exactly when the case lists it, so bits that were not asked for are
        // checked as well.
        for (int32_t bit = 0; bit < 3; ++bit) EXPECT_EQ(edge->get_flag(bit), std::count(c.bits.begin(), c.bits.end(), bit) == 1);
        edge->add_conn(builder.get_node(0));
        edge->add_conn(builder.get_node(1));
        const std::unique_ptr<NETLIST> netlist = builder.create_netlist(true);
        ASSERT_NE(netlist, nullptr);
        EXPECT_EQ(netlist->get_edge(0).get_flags(), c.netlist_flags);
        EXPECT_EQ(netlist->get_edge(0).get_weight(), 12345);
    }
    NBUILDER builder;
    builder.alloc(1, 0);
    // Only bits 0 to 2 are flags, so bit 3 is the first one refused.
    EXPECT_INTERNAL_ERROR(builder.get_edge(0)->set_flag(3, true), "bit >= 0 && bit < 3");
}

// Adding a node again changes nothing on either side: the edge ends with three connections, and
// node 2, added twice, still counts one. The pins keep the order of first appearance, 2, 0, 1, so
// the driver stays in front.
TEST(PartBuilder, ConnectionsKeepTheDriverFirstAndEachNodeOnce) {
    NBUILDER builder;
    builder.alloc(1, 3);
    NBUILDER::VEDGE* edge = builder.get_edge(0);
    for (int32_t pin : {2, 0, 2, 1, 0}) edge->add_conn(builder.get_node(pin));
    EXPECT_EQ(edge->get_num_conns(), 3);
    EXPECT_EQ(builder.get_node(2)->get_num_conns(), 1);
    // The occupancies matter here only because create_netlist returns null without them.
    for (int32_t i = 0; i < 3; ++i) builder.get_node(i)->set_occ({1});
    const std::unique_ptr<NETLIST> netlist = builder.create_netlist(true);
    ASSERT_NE(netlist, nullptr);
    const NETLIST::EDGE& made = netlist->get_edge(0);
    std::vector<int32_t> pins;
    for (int32_t pin = made.get_first(); pin < made.get_end(); ++pin) pins.push_back(netlist->get_edge_pin(pin));
    EXPECT_EQ(pins, (std::vector<int32_t>{2, 0, 1}));
}

TEST(PartBuilder, NetlistNeedsEveryNodesOccupancyAtOneLength) {
    struct CASE {
        const char* name;
        std::vector<std::vector<int64_t>> occupancies;  // empty vector: set_occ never called
        bool made;
    };
    const CASE cases[] = {
        {"all set", {{1, 0}, {0, 2}}, true},
        {"one missing", {{1, 0}, {}}, false},
        {"lengths differ", {{1, 0}, {1}}, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        NBUILDER builder;
        // The first argument of alloc is the number of edges, the second the number of nodes; this
        // netlist has no edges at all.
        builder.alloc(0, static_cast<int32_t>(c.occupancies.size()));
        for (size_t i = 0; i < c.occupancies.size(); ++i) {
            if (!c.occupancies[i].empty()) builder.get_node(static_cast<int32_t>(i))->set_occ(c.occupancies[i]);
        }
        EXPECT_EQ(builder.create_netlist(true) != nullptr, c.made);
    }
}

// Nodes 0 and 2 both demand {1, 0}. Sharing stores two entries, otherwise there are three, and in
// both cases each node's index must lead back to its own demand.
TEST(PartBuilder, EqualOccupanciesShareOneEntryWhenAsked) {
    const std::vector<std::vector<int64_t>> occupancies{{1, 0}, {0, 2}, {1, 0}};
    for (const bool share : {true, false}) {
        NBUILDER builder;
        builder.alloc(0, 3);
        for (int32_t i = 0; i < 3; ++i) builder.get_node(i)->set_occ(occupancies[i]);
        const std::unique_ptr<NETLIST> netlist = builder.create_netlist(share);
        ASSERT_NE(netlist, nullptr);
        EXPECT_EQ(netlist->get_node_occ_dim(), 2);
        EXPECT_EQ(netlist->get_num_node_occs(), share ? 2 : 3);
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(netlist->get_node_occ(netlist->get_node(i).get_occ_idx()), occupancies[i]);
    }
}

// The builder with 4 nodes is refused and the one with 3 then accepted, both against the same
// netlist. The checks after the loop read the state left by the accepted one.
TEST(PartBuilder, RecreatedEdgesReplaceTheNetlistsOnlyForTheSameNodeCount) {
    std::unique_ptr<NETLIST> netlist = make_unit_netlist(3, {{4, {0, 1}}});
    // Gives node 2 a part beforehand, so that the last check can tell kept nodes from nodes made
    // anew.
    netlist->get_node(2).set_part(1);
    for (const int32_t nodes : {4, 3}) {
        NBUILDER builder;
        builder.alloc(2, nodes);
        builder.get_edge(1)->set_weight(9);
        for (int32_t pin : {2, 1, 0}) builder.get_edge(1)->add_conn(builder.get_node(pin));
        EXPECT_EQ(builder.recreate_edges(*netlist), nodes == 3);
    }
    EXPECT_EQ(netlist->get_num_edges(), 2);
    EXPECT_EQ(netlist->get_num_pins(), 3);
    // Edge 0 of the builder got no connections. It still takes its place as an edge with zero
    // pins, so the edge numbers of builder and netlist agree.
    EXPECT_EQ(netlist->get_edge(0).get_num_pins(), 0);
    EXPECT_EQ(netlist->get_edge(1).get_weight(), 9);
    EXPECT_EQ(netlist->get_edge_pin(netlist->get_edge(1).get_first()), 2);
    EXPECT_EQ(netlist->get_node(2).get_part(), 1);  // nodes untouched
}

// Thirty signed bits reach from -536870912 to 536870911. The loop tries both ends, and the fixed
// flag has to survive each new part.
TEST(PartNetlist, PartNumbersAreThirtyBitsSignExtendedBesideTheFixedFlag) {
    std::unique_ptr<NETLIST> netlist = make_unit_netlist(1, {});
    NETLIST::NODE& node = netlist->get_node(0);
    EXPECT_EQ(node.get_part(), -1);  // unassigned when made
    node.set_fixed(true);
    for (const int32_t part : {0, 5, (1 << 29) - 1, -1, -(1 << 29)}) {
        node.set_part(part);
        EXPECT_EQ(node.get_part(), part);
        EXPECT_TRUE(node.is_fixed());
    }
    // Clearing the flag must leave the part alone, here the lowest value the loop stored last.
    node.set_fixed(false);
    EXPECT_EQ(node.get_part(), -(1 << 29));
    EXPECT_INTERNAL_ERROR(node.set_part(1 << 29), "part >= -(1 << 29) && part < (1 << 29)");
}

// What is computed from parts and edges may be kept while the change epoch stays.
TEST(PartNetlist, ChangeEpochMovesWithEveryNewPartAndEveryEdgeRebuild) {
    std::unique_ptr<NETLIST> netlist = make_unit_netlist(2, {{1, {0, 1}}});
    NBUILDER builder;
    // No edges, but the same two nodes as the netlist, since recreate_edges refuses a builder with
    // another node count.
    builder.alloc(0, 2);
    const struct {
        const char* name;
        std::function<void()> change;
        bool moves;
    } cases[] = {
        {"a node takes a part", [&] { netlist->get_node(0).set_part(3); }, true},
        {"the same part again", [&] { netlist->get_node(0).set_part(3); }, false},
        {"the fixed flag", [&] { netlist->get_node(0).set_fixed(true); }, false},
        {"the part back to unassigned", [&] { netlist->get_node(0).set_part(-1); }, true},
        {"edges made again", [&] { EXPECT_TRUE(builder.recreate_edges(*netlist)); }, true},
        {"a new netlist", [&] { make_unit_netlist(1, {}); }, true},
    };
    // The cases run in order on one netlist and build on each other: the second repeats the part 3
    // that the first set, and the fourth takes it away again. Reordering them changes what is
    // expected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The epoch is read from the class, not from a netlist, so it is shared: the last case
        // makes an unrelated netlist and still moves it.
        const uint64_t before = NETLIST::get_change_epoch();
        c.change();
        EXPECT_EQ(NETLIST::get_change_epoch() != before, c.moves);
    }
}

// The load is occupancy / utilisation + bloat, per dimension: 8 / 0.5 + 1 = 17 for the first, and
// 3 / 1 + 2 = 5 for the second.
TEST(PartNetlist, LoadDividesByUtilisationAndAddsBloat) {
    std::unique_ptr<NETLIST> netlist = make_part_netlist({{8, 3}}, {});
    EXPECT_EQ(netlist->get_load(0, 0), 8.0);
    netlist->set_util(0, {0.5, 0.0});  // 0 counts as 1
    netlist->set_bloat(0, {1, 2});
    EXPECT_EQ(netlist->get_load(0, 0), 17.0);
    EXPECT_EQ(netlist->get_load(0, 1), 5.0);
    // Without utilisation and bloat the load is the bare occupancy again.
    netlist->clear_util();
    netlist->clear_bloat();
    EXPECT_EQ(netlist->get_load(0, 0), 8.0);
}

// Each case damages a newly made netlist and problem, so faults do not add up. The same fault is
// then checked in both modes: reported as false, or raised as an internal error.
TEST(PartNetlist, SanityFindsEachFaultAndStopsOnItWhenAsked) {
    struct CASE {
        const char* name;
        // A plain function pointer, which lambdas convert to only while they capture nothing; a
        // case can change just the two objects it receives.
        void (*spoil)(NETLIST&, PROBLEM&);
        bool sane;
    };
    const CASE cases[] = {
        {"whole", [](NETLIST&, PROBLEM&) {}, true},
        {"fixed node with a part", [](NETLIST& n, PROBLEM&) { n.get_node(0).set_part(1), n.get_node(0).set_fixed(true); }, true},
        {"capacity of another length", [](NETLIST&, PROBLEM& p) { p.get_part(1).set_cap({1, 1}); }, false},
        {"utilisation of another length", [](NETLIST& n, PROBLEM&) { n.set_util(1, {1.0, 1.0}); }, false},
        {"bloat of another length", [](NETLIST& n, PROBLEM&) { n.set_bloat(0, {1, 0}); }, false},
        {"fixed node without a part", [](NETLIST& n, PROBLEM&) { n.get_node(0).set_fixed(true); }, false},
        {"fixed node beyond the grid", [](NETLIST& n, PROBLEM&) { n.get_node(0).set_part(2), n.get_node(0).set_fixed(true); }, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<NETLIST> netlist = make_unit_netlist(2, {{1, {0, 1}}});
        // Two parts, numbered 0 and 1, so a node fixed to part 2 lies just beyond the grid.
        PROBLEM problem = make_part_problem(2, 1, {4});
        c.spoil(*netlist, problem);
        EXPECT_EQ(netlist->sanity(problem, false), c.sane);
        if (!c.sane) EXPECT_INTERNAL_ERROR(netlist->sanity(problem, true), "condition || !stop_on_fault");
    }
    // A pin on a node of another, larger builder names no node of this netlist.
    NBUILDER small, large;
    small.alloc(1, 2);
    large.alloc(0, 5);
    for (int32_t i = 0; i < 2; ++i) small.get_node(i)->set_occ({1});
    small.get_edge(0)->add_conn(small.get_node(0));
    // Node 4 of the larger builder enters the edge as a pin, while this builder has only nodes 0
    // and 1. Making the netlist does not stop on it; the check afterwards finds it.
    small.get_edge(0)->add_conn(large.get_node(4));
    const std::unique_ptr<NETLIST> netlist = small.create_netlist(true);
    EXPECT_FALSE(netlist->sanity(make_part_problem(2, 1, {4}), false));
}

TEST(PartNetlist, PrintGivesTheCounts) {
    // Pins are summed over the edges: three on the first and two on the second make 5. The
    // argument decides whether the dimensions are printed.
    const std::unique_ptr<NETLIST> netlist = make_part_netlist({{1, 0}, {1, 0}, {0, 1}}, {{1, {0, 1, 2}}, {1, {2, 0}}});
    EXPECT_EQ(netlist->print(true), "3 nodes, 2 edges, 5 pins, 2 dimensions");
    EXPECT_EQ(netlist->print(false), "3 nodes, 2 edges, 5 pins");
}

// A root over a 2 x 1 grid holding nodes 0 to 2, split in two leaves.
HIERARCHY two_leaves(const std::vector<int32_t>& left, const std::vector<int32_t>& right) {
    // Buckets are numbered as they are added: the root is 0, the left leaf 1 and the right leaf 2.
    // The tests below address them by these numbers.
    HIERARCHY hierarchy;
    hierarchy.init(3, 3);
    const int32_t root = hierarchy.add_bucket(-1);
    // A box is given as x from, x to, y from, y to, with the ends exclusive: {0, 2, 0, 1} covers
    // columns 0 and 1 of row 0.
    hierarchy.get_bucket(root).set_bbox({0, 2, 0, 1});
    hierarchy.get_bucket(root).set_cut(PROBLEM::CUT_AXIS_X, 1);
    for (int32_t node : {0, 1, 2}) hierarchy.add_node(root, node);
    for (const auto& [nodes, x] : {std::pair{left, 0}, std::pair{right, 1}}) {
        const int32_t leaf = hierarchy.add_bucket(root);
        hierarchy.get_bucket(leaf).set_bbox({x, x + 1, 0, 1});
        for (int32_t node : nodes) hierarchy.add_node(leaf, node);
    }
    return hierarchy;
}

TEST(PartHierarchy, SanityWantsEachRootNodeInOneLeafAndChildrenInsideParents) {
    struct CASE {
        const char* name;
        std::vector<int32_t> left, right;
        HIERARCHY::BBOX right_box;
        bool sane;
    };
    const CASE cases[] = {
        {"whole", {0, 2}, {1}, {1, 2, 0, 1}, true},
        {"a leaf misses a root node", {0}, {1}, {1, 2, 0, 1}, false},
        {"a node in two leaves", {0, 2}, {1, 2}, {1, 2, 0, 1}, false},
        {"a box outside the parent's", {0, 2}, {1}, {1, 3, 0, 1}, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        HIERARCHY hierarchy = two_leaves(c.left, c.right);
        // Replaces only the right leaf's box. In the last case {1, 3, 0, 1} reaches column 2,
        // while the root's box ends before it.
        hierarchy.get_bucket(2).set_bbox(c.right_box);
        EXPECT_EQ(hierarchy.sanity({0, 1, 2}), c.sane);
    }
    // A child node that its parent does not hold.
    HIERARCHY hierarchy;
    // The bound of 5 admits node 4, so add_node accepts it under the child. Only the check across
    // buckets notices that the root holds node 0 alone.
    hierarchy.init(5, 0);
    hierarchy.add_node(hierarchy.add_bucket(-1), 0);
    hierarchy.add_node(hierarchy.add_bucket(0), 4);
    EXPECT_FALSE(hierarchy.sanity({}));
}

// With a bound of 3, node 2 is the last one accepted; 3 and -1 fall outside at either end.
TEST(PartHierarchy, NodesBeyondTheBoundAreInternalErrors) {
    HIERARCHY hierarchy;
    hierarchy.init(3, 0);
    const int32_t root = hierarchy.add_bucket(-1);
    hierarchy.add_node(root, 2);
    EXPECT_INTERNAL_ERROR(hierarchy.add_node(root, 3), "node >= 0 && (m_node_bound < 0 || node < m_node_bound)");
    EXPECT_INTERNAL_ERROR(hierarchy.add_node(root, -1), "node >= 0 && (m_node_bound < 0 || node < m_node_bound)");
}

TEST(PartHierarchy, CopyKeepsBucketsAndAttributesWithoutNodes) {
    const HIERARCHY solved = two_leaves({0, 2}, {1});
    HIERARCHY copy(10, solved, 0);
    ASSERT_EQ(copy.get_num_buckets(), 3);
    for (int32_t b = 0; b < 3; ++b) {
        const HIERARCHY::BUCKET& original = solved.get_bucket(b);
        const HIERARCHY::BUCKET& copied = copy.get_bucket(b);
        EXPECT_EQ(copied.get_id(), original.get_id());
        EXPECT_EQ(copied.get_depth(), original.get_depth());
        // The child lists can be compared as they are because the copy keeps the bucket numbers.
        EXPECT_EQ(copied.get_children(), original.get_children());
        EXPECT_EQ(copied.get_bbox(), original.get_bbox());
        EXPECT_EQ(copied.get_cut_axis(), original.get_cut_axis());
        EXPECT_EQ(copied.get_cut_from_table(), original.get_cut_from_table());
        EXPECT_TRUE(copied.get_nodes().empty());
    }
    // Compares with a value, not with the original, so the loop cannot pass merely because both
    // sides lost the cut.
    EXPECT_EQ(copy.get_bucket(0).get_cut_axis(), PROBLEM::CUT_AXIS_X);
    // Node 9 would break the original's bound of 3. The copy goes by the 10 it was constructed
    // with, so 10 is the first node it refuses.
    copy.add_node(1, 9);  // the copy's own bound
    EXPECT_INTERNAL_ERROR(copy.add_node(1, 10), "node >= 0 && (m_node_bound < 0 || node < m_node_bound)");
}

}  // namespace
