// The negotiated-congestion core: paths follow the graph, nets never share an element, reserved
// elements stay free, and delay bounds are met by the fastest path or by a detour.
#include "fitter/route/fitter_route_core.h"
#include "fitter_route_fixture.h"

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace {

class FitterRouteCore : public ROUTE_DEVICE_FIXTURE {
protected:
    ROUTE_CORE_NET net(uint32_t source, std::vector<ROUTE_CORE_SINK> sinks) const {
        return {{source, true}, {}, std::move(sinks)};
    }
    ROUTE_CORE_SINK sink(uint32_t target, int32_t min_delay = 0, int32_t max_delay = INT_MAX) const {
        return {target, min_delay, max_delay, 0.0f};
    }
    // The fastest delay from source to target on the empty device.
    ROUTE_DELAY fastest(uint32_t source, uint32_t target) const {
        ROUTE_CORE core(device);
        ROUTE_CORE_SINK s = sink(target);
        s.criticality = 1.0f;
        core.add_net(net(source, {s}));
        EXPECT_TRUE(core.route());
        return core.sink_result(0, 0).delay;
    }
};

TEST_F(FitterRouteCore, PathRunsFromSourceToTargetAlongGraphEdges) {
    ROUTE_CORE core(device);
    const uint32_t source = lcell_output(1, 2), target = lcell_input(7, 8);
    core.add_net(net(source, {sink(target)}));
    ASSERT_TRUE(core.route());
    const std::vector<uint32_t> path = core.path(0, 0);
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front(), source);
    EXPECT_EQ(path.back(), target);
    expect_connected(path);
    EXPECT_EQ(core.sink_result(0, 0).delay, delay_of(path));
    EXPECT_TRUE(core.sink_result(0, 0).bounds_met);
}

TEST_F(FitterRouteCore, SinksOfOneNetShareItsTreeAndNetsShareNothing) {
    ROUTE_CORE core(device);
    // Three nets across the same stretch of the die, two sinks each.
    for (int i = 0; i < 3; ++i)
        core.add_net(net(lcell_output(1, 1 + i, 3 * i), {sink(lcell_input(9, 7 - i, 3 * i)), sink(lcell_input(9, 8 - i, 3 * i))}));
    ASSERT_TRUE(core.route());
    std::multiset<uint32_t> used;
    for (int n = 0; n < 3; ++n) {
        std::set<uint32_t> own;
        for (const ROUTE_TREE_NODE& node : core.tree(n)) EXPECT_TRUE(own.insert(node.node).second) << "element twice in a tree";
        used.insert(own.begin(), own.end());
        for (int s = 0; s < 2; ++s) expect_connected(core.path(n, s));
        EXPECT_FALSE(core.is_congested(n));
    }
    for (uint32_t node : used) EXPECT_EQ(used.count(node), 1u) << "element " << node << " shared";
}

TEST_F(FitterRouteCore, ReservedElementsAreNeverUsed) {
    const uint32_t source = lcell_output(1, 2), target = lcell_input(7, 8);
    std::vector<uint32_t> first_path;
    {
        ROUTE_CORE core(device);
        core.add_net(net(source, {sink(target)}));
        ASSERT_TRUE(core.route());
        first_path = core.path(0, 0);
    }
    ROUTE_CORE core(device);
    for (size_t i = 1; i + 1 < first_path.size(); ++i) core.reserve(first_path[i], 7);
    core.add_net(net(source, {sink(target)}));
    ASSERT_TRUE(core.route());
    const std::vector<uint32_t> second = core.path(0, 0);
    for (size_t i = 1; i + 1 < first_path.size(); ++i)
        EXPECT_EQ(std::count(second.begin(), second.end(), first_path[i]), 0) << "reserved element used";
    EXPECT_EQ(core.blocking_holders(0, 0, [](uint32_t) { return true; }), std::vector<uint32_t>{})
        << "the free path needs no reserved element";
}

// After clear() the core forgets nets, reservations and history: the same net routes as on a new
// core, through elements that were reserved or taken before.
TEST_F(FitterRouteCore, ClearedCoreRoutesLikeANewOne) {
    const uint32_t source = lcell_output(1, 2), target = lcell_input(7, 8);
    ROUTE_CORE fresh(device);
    fresh.add_net(net(source, {sink(target)}));
    ASSERT_TRUE(fresh.route());
    const std::vector<uint32_t> expected = fresh.path(0, 0);

    ROUTE_CORE core(device);
    for (size_t i = 1; i + 1 < expected.size(); ++i) core.reserve(expected[i], 3);
    core.add_net(net(lcell_output(2, 2), {sink(lcell_input(7, 7)), sink(lcell_input(7, 6))}));
    core.add_net(net(source, {sink(target)}));
    core.route();
    core.clear();
    EXPECT_EQ(core.net_count(), 0u);
    core.add_net(net(source, {sink(target)}));
    ASSERT_TRUE(core.route());
    EXPECT_EQ(core.path(0, 0), expected);
    EXPECT_EQ(core.blocking_holders(0, 0, [](uint32_t) { return true; }), std::vector<uint32_t>{});
}

TEST_F(FitterRouteCore, DelayBoundsAreMetOrReported) {
    const uint32_t source = lcell_output(2, 3), target = lcell_input(7, 5);
    const ROUTE_DELAY best = fastest(source, target);
    struct CASE {
        const char* name;
        int32_t min_delay;
        int32_t max_delay;
        bool met;
    };
    const CASE cases[] = {
        {"unbounded", 0, INT_MAX, true},
        {"maximum at the fastest path", 0, best.max, true},
        {"maximum below the fastest path", 0, best.max - 1, false},
        {"minimum needs a detour", best.min + 700, INT_MAX, true},
        {"minimum and maximum window", best.min + 700, best.max + 1600, true},
        {"minimum above maximum", best.max + 500, best.max + 100, false},
    };
    for (const CASE& c : cases) {
        ROUTE_CORE core(device);
        core.add_net(net(source, {sink(target, c.min_delay, c.max_delay)}));
        core.route();
        const ROUTE_SINK_RESULT& result = core.sink_result(0, 0);
        ASSERT_TRUE(result.routed) << c.name;
        EXPECT_EQ(result.bounds_met, c.met) << c.name;
        const std::vector<uint32_t> path = core.path(0, 0);
        expect_connected(path);
        EXPECT_EQ(result.delay, delay_of(path)) << c.name;
        if (c.met) {
            EXPECT_GE(result.delay.min, c.min_delay) << c.name;
            EXPECT_LE(result.delay.max, c.max_delay) << c.name;
        }
        EXPECT_EQ(std::set<uint32_t>(path.begin(), path.end()).size(), path.size()) << c.name << ": a detour loops";
    }
}

TEST_F(FitterRouteCore, NewSinkBranchesFromTheExistingTree) {
    const uint32_t source = lcell_output(1, 2);
    ROUTE_CORE first(device);
    first.add_net(net(source, {sink(lcell_input(8, 2))}));
    ASSERT_TRUE(first.route());
    ROUTE_CORE_NET grown = net(source, {sink(lcell_input(8, 3))});
    grown.existing = first.tree(0);
    ROUTE_CORE core(device);
    core.add_net(grown);
    ASSERT_TRUE(core.route());
    const std::vector<uint32_t> path = core.path(0, 0);
    EXPECT_EQ(path.front(), source) << "the path starts at the existing tree's root";
    expect_connected(path);
    std::set<uint32_t> seen;
    for (const ROUTE_TREE_NODE& node : core.tree(0)) EXPECT_TRUE(seen.insert(node.node).second);
}

TEST_F(FitterRouteCore, RegisterOnRoutingDrivesFromBelowItsElement) {
    // A source outside the tree: the element holds a register that another net routes to.
    const uint32_t site = dygr_node_of_gid(device->place_info().get_port_gid(device->place_info().get_location_gid(3, 4, 1),
                                                                            BLC_PORT_TYPE_INPUT, "d"));
    uint32_t wire = 0;
    for (uint32_t node = 0; node < device->size(); ++node)
        if (device->is_zipi_site(node) && device->x(node) == 3 && device->y(node) == 4 &&
            device->element(node).get_element_enum() == DEV_ELEMENT_WIRE_SHORT) {
            wire = node;
            break;
        }
    ROUTE_CORE core(device);
    core.add_net({{wire, false}, {}, {sink(site)}});
    ASSERT_TRUE(core.route());
    const std::vector<uint32_t> path = core.path(0, 0);
    EXPECT_TRUE(has_edge(wire, path.front()));
    EXPECT_EQ(std::count(path.begin(), path.end(), wire), 0);

    // A sink on the source's own element is reached there, the element joining the tree.
    ROUTE_CORE own(device);
    own.add_net({{wire, false}, {}, {sink(wire)}});
    ASSERT_TRUE(own.route());
    EXPECT_EQ(own.path(0, 0), std::vector<uint32_t>{wire});
    EXPECT_TRUE(own.sink_result(0, 0).routed);
}

// The element a register sits on carries the register's output: the net feeding the register ends
// there, whichever of its sinks is routed first, and only the register's own net drives on from it.
TEST(FitterRouteCoreRegisterSite, TheFeedingNetNeitherPassesNorBranchesFromTheRegister) {
    // LAB output S reaches the register's short wire R, and over long wire X the cell input T;
    // R would reach T and the cell input Q too.
    enum : uint32_t { S, R, X, T, Q };
    const TEST_DIE die{{DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_CELL_INPUT,
                        DEV_ELEMENT_CELL_INPUT},
                       {{S, R}, {S, X}, {R, T}, {X, T}, {R, Q}}};
    const auto device = hand_built_route_device("KO804-6", die);
    for (const bool register_first : {true, false}) {
        ROUTE_CORE core(device);
        const ROUTE_CORE_SINK to_register{R, 0, INT_MAX, 0.0f}, to_cell{T, 0, INT_MAX, 0.0f};
        core.add_net({{S, true}, {}, register_first ? std::vector{to_register, to_cell} : std::vector{to_cell, to_register}});
        core.add_net({{R, false}, {}, {{Q, 0, INT_MAX, 0.0f}}});
        core.reserve_register_site(R, 0);
        EXPECT_TRUE(core.route()) << register_first;
        const int to_register_index = register_first ? 0 : 1;
        EXPECT_EQ(core.path(0, to_register_index), (std::vector<uint32_t>{S, R})) << register_first;
        EXPECT_EQ(core.path(0, 1 - to_register_index), (std::vector<uint32_t>{S, X, T})) << register_first;
        EXPECT_EQ(core.path(1, 0), std::vector<uint32_t>{Q}) << register_first;
    }
}

// A sink whose target the net's tree holds already (an existing element, or one on another sink's
// path) ends there; once the tree is torn up, the target is searched for again.
TEST(FitterRouteCoreTargets, ASinkWhoseTargetTheTreeHoldsEndsThere) {
    // LAB output S drives short wire A, A drives short wire B, B drives cell input C.
    enum : uint32_t { S, A, B, C };
    const auto device = hand_built_route_device(
        "KO804-6", {{DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_CELL_INPUT}, {{S, A}, {A, B}, {B, C}}});
    const struct {
        const char* what;
        std::vector<ROUTE_TREE_NODE> existing;
        std::vector<uint32_t> targets;
        std::vector<std::vector<uint32_t>> paths;  // per sink
    } cases[] = {
        {"on an earlier sink's path", {}, {C, A}, {{S, A, B, C}, {S, A}}},
        {"the target of an earlier sink", {}, {C, C}, {{S, A, B, C}, {S, A, B, C}}},
        {"in the existing tree", {{S, -1, {}, false}, {A, 0, {}, false}}, {A}, {{S, A}}},
        {"in the existing tree, below a later path's start",
         {{S, -1, {}, false}, {A, 0, {}, false}, {B, 1, {}, false}},
         {C, B},
         {{S, A, B, C}, {S, A, B}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ROUTE_CORE core(device);
        ROUTE_CORE_NET net{{S, true}, c.existing, {}};
        for (uint32_t target : c.targets) net.sinks.push_back({target, 0, INT_MAX, 0.0f});
        core.add_net(std::move(net));
        EXPECT_TRUE(core.route());
        for (size_t s = 0; s < c.targets.size(); ++s) EXPECT_EQ(core.path(0, int(s)), c.paths[s]) << "sink " << s;
        std::set<uint32_t> seen;
        for (const ROUTE_TREE_NODE& node : core.tree(0)) EXPECT_TRUE(seen.insert(node.node).second) << "element twice in the tree";
    }
    // S1 reaches T1 over F, which S2 needs too, or the longer way over G and H; and T3 over W. A sink
    // of S1 ends at W, on T3's path. After the first round S1's net gives up F: it tears up T1's
    // path, or, with T3 grown critical, its whole tree, and routes T1 over G and H; the sink at W
    // finds its target where the new tree holds it.
    enum : uint32_t { S1, S2, F, G, H, W, T1, T2, T3 };
    const auto shared = hand_built_route_device(
        "KO804-6", {{DEV_ELEMENT_LAB_RE, DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT,
                     DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_CELL_INPUT},
                    {{S1, F}, {S1, G}, {G, H}, {H, T1}, {S1, W}, {S2, F}, {F, T1}, {F, T2}, {W, T3}}});
    for (const float grown : {0.0f, 0.4f}) {
        SCOPED_TRACE(testing::Message() << "T3's criticality after a round " << grown);
        ROUTE_CORE core(shared);
        core.add_net({{S1, true}, {}, {{T1, 0, INT_MAX, 0.0f}, {T3, 0, INT_MAX, 0.0f}, {W, 0, INT_MAX, 0.0f}}});
        core.add_net({{S2, true}, {}, {{T2, 0, INT_MAX, 0.0f}}});
        EXPECT_TRUE(core.route({}, [&](ROUTE_CORE& routed) { routed.set_criticality(0, 1, grown); }));
        EXPECT_EQ(core.path(0, 0), (std::vector<uint32_t>{S1, G, H, T1}));
        EXPECT_EQ(core.path(0, 1), (std::vector<uint32_t>{S1, W, T3}));
        EXPECT_EQ(core.path(0, 2), (std::vector<uint32_t>{S1, W}));
    }
}

// A sink whose maximum no path meets takes its fastest path only while no other net needs it:
// congestion keeps a price, so the nets end on elements of their own and the sink is marked.
TEST(FitterRouteCoreBounds, ASinkWhoseMaximumCannotBeMetGivesWayToCongestion) {
    // LAB outputs S1 and S2; S1 reaches the cell input T1 over short wire F (fast) or long wire L,
    // S2 reaches T2 over F alone.
    enum : uint32_t { S1, S2, F, L, T1, T2 };
    const TEST_DIE die{{DEV_ELEMENT_LAB_RE, DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG,
                        DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_CELL_INPUT},
                       {{S1, F}, {S1, L}, {S2, F}, {F, T1}, {L, T1}, {F, T2}}};
    ROUTE_CORE core(hand_built_route_device("KO804-6", die));
    core.add_net({{S1, true}, {}, {{T1, 0, 1, 0.0f}}});
    core.add_net({{S2, true}, {}, {{T2, 0, INT_MAX, 0.0f}}});
    EXPECT_TRUE(core.route()) << "no element shared";
    EXPECT_EQ(core.path(0, 0), (std::vector<uint32_t>{S1, L, T1}));
    EXPECT_TRUE(core.sink_result(0, 0).routed);
    EXPECT_FALSE(core.sink_result(0, 0).bounds_met);
    EXPECT_EQ(core.path(1, 0), (std::vector<uint32_t>{S2, F, T2}));
}

}  // namespace

namespace {

// Nets that share nothing keep their first route while others negotiate; only when the shared
// elements stop growing fewer are the nets in their tiles routed again.
TEST(FitterRouteCoreRounds, NetsThatShareNothingAreNotRoutedAgainUntilNegotiationStalls) {
    // S1 and S2 reach their cell inputs only over the short wire F, so they share it every round;
    // S3 reaches T3 over W, which no other net wants. Every element lies in the die's one tile.
    enum : uint32_t { S1, S2, S3, F, W, T1, T2, T3 };
    const TEST_DIE die{{DEV_ELEMENT_LAB_RE, DEV_ELEMENT_LAB_RE, DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_SHORT,
                        DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_CELL_INPUT},
                       {{S1, F}, {S2, F}, {S3, W}, {F, T1}, {F, T2}, {W, T3}}};
    const auto device = hand_built_route_device("KO804-6", die);
    const struct {
        int rounds;
        uint64_t routings;  // two nets every round, the third once, or twice when the stall lets it go again
    } cases[] = {{1, 3}, {4, 9}, {5, 12}};
    for (const auto& c : cases) {
        ROUTE_CORE core(device);
        core.add_net({{S1, true}, {}, {{T1, 0, INT_MAX, 0.0f}}});
        core.add_net({{S2, true}, {}, {{T2, 0, INT_MAX, 0.0f}}});
        core.add_net({{S3, true}, {}, {{T3, 0, INT_MAX, 0.0f}}});
        EXPECT_FALSE(core.route({c.rounds})) << c.rounds;
        EXPECT_EQ(core.net_routings(), c.routings) << c.rounds;
        EXPECT_TRUE(core.is_congested(0) && core.is_congested(1)) << c.rounds;
        EXPECT_EQ(core.path(2, 0), (std::vector<uint32_t>{S3, W, T3})) << c.rounds;
    }
}

// A round routes again only the sinks of a congested net whose paths pass a shared element; the
// others keep their paths, which stay first in the net's tree. Once a sink grew more critical, the
// whole net is routed again, in its order: its kept paths were found while the sink weighed less.
TEST(FitterRouteCoreRounds, ACongestedNetRoutesAgainOnlyTheSinksThatPassASharedElement) {
    // S1 reaches T1 only over the short wire F, which S2 needs for T2 as well; S1 reaches T3 over
    // W, which no other net wants. Every element lies in the die's one tile.
    enum : uint32_t { S1, S2, F, W, T1, T2, T3 };
    const TEST_DIE die{{DEV_ELEMENT_LAB_RE, DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT,
                        DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_CELL_INPUT},
                       {{S1, F}, {S1, W}, {S2, F}, {F, T1}, {F, T2}, {W, T3}}};
    const auto device = hand_built_route_device("KO804-6", die);
    const struct {
        int rounds;
        float t3_criticality;
        float t3_criticality_after_a_round;
        std::vector<uint32_t> tree;  // of S1's net, in tree order
    } cases[] = {
        {1, 0.0f, 0.0f, {S1, F, T1, W, T3}},
        {2, 0.0f, 0.0f, {S1, W, T3, F, T1}},
        {3, 0.0f, 0.0f, {S1, W, T3, F, T1}},
        {2, 0.6f, 0.6f, {S1, W, T3, F, T1}},
        {2, 0.0f, 0.4f, {S1, F, T1, W, T3}},
        {2, 0.6f, 0.0f, {S1, W, T3, F, T1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rounds << " rounds, criticality " << c.t3_criticality << " then "
                                        << c.t3_criticality_after_a_round);
        ROUTE_CORE core(device);
        core.add_net({{S1, true}, {}, {{T1, 0, INT_MAX, 0.0f}, {T3, 0, INT_MAX, c.t3_criticality}}});
        core.add_net({{S2, true}, {}, {{T2, 0, INT_MAX, 0.0f}}});
        EXPECT_FALSE(core.route({c.rounds}, [&](ROUTE_CORE& routed) { routed.set_criticality(0, 1, c.t3_criticality_after_a_round); }));
        std::vector<uint32_t> tree;
        for (const ROUTE_TREE_NODE& node : core.tree(0)) tree.push_back(node.node);
        EXPECT_EQ(tree, c.tree);
        EXPECT_EQ(core.path(0, 0), (std::vector<uint32_t>{S1, F, T1}));
        EXPECT_EQ(core.path(0, 1), (std::vector<uint32_t>{S1, W, T3}));
    }
}

// Two sources, a short wire, a long wire and two cell inputs (element ids 0 to 5 in that order) in
// the die's one tile, linked by `edges`.
std::shared_ptr<const ROUTE_DEVICE> two_wire_device(std::vector<std::pair<uint32_t, uint32_t>> edges) {
    return hand_built_route_device("KO804-6", TEST_DIE{{DEV_ELEMENT_LAB_RE, DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_SHORT,
                                                        DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_CELL_INPUT},
                                                       std::move(edges)});
}

// A relaxed sink prices the nets already on an element high enough to take a dearer element of its
// own in the first round; a sink that weighs delay, or one not marked relaxed, shares the element
// and negotiates in later rounds.
TEST(FitterRouteCoreRounds, ARelaxedSinkGivesWayInTheFirstRound) {
    // S1 reaches T1 only over the short wire F; S2 reaches T2 over F or the slower long wire L.
    // Every element lies in the die's one tile.
    enum : uint32_t { S1, S2, F, L, T1, T2 };
    const auto device = two_wire_device({{S1, F}, {S2, F}, {S2, L}, {F, T1}, {F, T2}, {L, T2}});
    const struct {
        float criticality;
        bool relaxed;
        uint32_t wire;  // S2's wire after one round
    } cases[] = {{0.0f, false, L}, {0.3f, true, L}, {0.3f, false, F}, {0.6f, true, F}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "criticality " << c.criticality << (c.relaxed ? ", relaxed" : ""));
        ROUTE_CORE core(device);
        core.add_net({{S1, true}, {}, {{T1, 0, INT_MAX, 0.0f}}});
        core.add_net({{S2, true}, {}, {{T2, 0, INT_MAX, c.criticality, c.relaxed}}});
        EXPECT_EQ(core.route({1}), c.wire == L) << "no element shared";
        EXPECT_EQ(core.path(1, 0), (std::vector<uint32_t>{S2, c.wire, T2}));
    }
}

// A core gives its per-element arrays back to the device's pool when deleted; the next core on the
// device takes them and routes as one with new arrays does, whatever the first left behind
// (reservations, a register site, congestion history).
TEST_F(FitterRouteCore, ACoreOnReusedArraysRoutesLikeOneOnNewArrays) {
    const uint32_t source = lcell_output(1, 2), target = lcell_input(7, 8);
    const auto route_alone = [&](const std::shared_ptr<const ROUTE_DEVICE>& on) {
        ROUTE_CORE core(on);
        core.add_net(net(source, {sink(target)}));
        EXPECT_TRUE(core.route());
        return core.path(0, 0);
    };
    const std::vector<uint32_t> expected = route_alone(std::make_shared<const ROUTE_DEVICE>(DMGR_UTILITY::get_current_device_shared()));
    {
        ROUTE_CORE used(device);
        for (size_t i = 1; i + 1 < expected.size(); ++i) used.reserve(expected[i], 3);
        used.reserve_register_site(expected[expected.size() / 2], 0);
        for (int i = 0; i < 3; ++i)
            used.add_net(net(lcell_output(2, 2 + i), {sink(lcell_input(7, 7 - 2 * i)), sink(lcell_input(7, 6 - 2 * i))}));
        used.add_net(net(source, {sink(target)}));
        used.route({2});
    }
    EXPECT_EQ(route_alone(device), expected);
}

// A routing asked to run on several threads (by default only larger ones do) finds the trees it
// finds on one thread: each net sees exactly what the nets before it left, and a net of many sinks,
// whose windows of sinks the idle threads help search, joins its paths in the same order (a path
// that no longer joins is searched for again in a later window: every sink ends routed). The nets
// of fewer sinks that span the die the first round routes apart, all at once against the state it
// found: their trees still hold each element once, and once they are done their elements are in
// use and counted where they are shared.
TEST_F(FitterRouteCore, ALargeRoutingFindsTheSameTreesOnEveryThreadCount) {
    const int width = 40, height = 32;
    make_current(width, height);
    const auto port = [&](int x, int y, int z, BLC_PORT_TYPE type, const char* name) -> std::optional<uint32_t> {
        const DEV_GID block = device->place_info().get_location_gid(x, y, z);
        const DEV_GID gid = block == DEV_ILLEGAL_GLOBAL_ID ? block : device->place_info().get_port_gid(block, type, name);
        return gid == DEV_ILLEGAL_GLOBAL_ID ? std::nullopt : std::optional(dygr_node_of_gid(gid));
    };
    // Every second cell of each logic block drives three cell inputs up to two tiles away; one round.
    static constexpr const char* INPUTS[] = {"dataa", "datab", "datac", "datad"};
    uint32_t seed = 1;
    const auto pick = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(range));
    };
    std::vector<ROUTE_CORE_NET> nets;
    std::set<uint32_t> taken;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int z = 0; z < 60; z += 6) {  // a logic block's cells lie at every third sub-location
                const std::optional<uint32_t> source = port(x, y, z, BLC_PORT_TYPE_OUTPUT, "combout");
                if (!source) continue;
                ROUTE_CORE_NET spec = net(*source, {});
                for (int s = 0; s < 3; ++s) {
                    const int tx = x + pick(5) - 2, ty = y + pick(5) - 2, tz = 3 * pick(20);
                    const std::optional<uint32_t> target = port(tx, ty, tz, BLC_PORT_TYPE_INPUT, INPUTS[pick(4)]);
                    if (target && taken.insert(*target).second) spec.sinks.push_back(sink(*target));
                }
                if (!spec.sinks.empty()) nets.push_back(std::move(spec));
            }
    // A few nets of many sinks each (searched in windows) and a few of fewer (routed apart), spread
    // over the die, from cells that drive nothing else.
    for (int n = 0; n < 8; ++n) {
        std::optional<uint32_t> source;
        for (int x = 5 + 10 * (n % 4); !source; ++x) source = port(x, n < 4 ? 16 : 8, 3, BLC_PORT_TYPE_OUTPUT, "combout");
        ROUTE_CORE_NET spec = net(*source, {});
        while (spec.sinks.size() < (n < 4 ? 150u : 40u)) {
            const std::optional<uint32_t> target = port(pick(width), pick(height), 3 * pick(20), BLC_PORT_TYPE_INPUT, INPUTS[pick(4)]);
            if (target && taken.insert(*target).second) spec.sinks.push_back(sink(*target));
        }
        nets.push_back(std::move(spec));
    }
    constexpr size_t SEVERAL_THREADS_FROM_SINKS = 8192;
    ASSERT_GE(taken.size(), SEVERAL_THREADS_FROM_SINKS) << "too few sinks to route on several threads";
    const auto trees_on = [&](size_t threads) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        ROUTE_CORE core(device);
        for (const ROUTE_CORE_NET& spec : nets) core.add_net(spec);
        core.route({.max_rounds = 1, .one_thread_below_sinks = SEVERAL_THREADS_FROM_SINKS});
        std::vector<std::vector<std::pair<uint32_t, int32_t>>> trees;
        std::map<uint32_t, int> nets_on;
        for (size_t n = 0; n < nets.size(); ++n) {
            for (size_t s = 0; s < nets[n].sinks.size(); ++s) EXPECT_TRUE(core.sink_result(int(n), int(s)).routed) << "net " << n << " sink " << s;
            trees.emplace_back();
            for (const ROUTE_TREE_NODE& node : core.tree(int(n))) {
                trees.back().emplace_back(node.node, node.parent);
                EXPECT_TRUE(core.is_in_use(node.node)) << "net " << n << " element " << node.node;
                ++nets_on[node.node];
            }
        }
        std::vector<uint32_t> shared;
        for (const auto& [node, count] : nets_on)
            if (count > 1) shared.push_back(node);
        EXPECT_EQ(core.shared_now(), shared);
        return trees;
    };
    const auto one_thread = trees_on(1);
    EXPECT_TRUE(trees_on(4) == one_thread);
    for (const auto& tree : one_thread) {
        std::set<uint32_t> once;
        for (const auto& [node, parent] : tree) EXPECT_TRUE(once.insert(node).second) << "element twice in a tree";
    }
}

// Routing a net comes with moves when the caller lets it: a round that finds it shared tears it up
// like the core's own, net after net, says which sinks lost their paths before routing them
// again, and routes them under the bounds it was then given. Routing kept as it came, or an element the caller
// reserved, is never torn up.
TEST(FitterRouteCoreRipUp, TornUpSinksAreNamedBeforeTheyAreRoutedAgain) {
    // S1's existing path to T1 runs over the short wire F, the only way from S2 to T2; S1 may take
    // the long wire L instead. Every element lies in the die's one tile.
    enum : uint32_t { S1, S2, F, L, T1, T2 };
    const auto device = two_wire_device({{S1, F}, {S1, L}, {S2, F}, {F, T1}, {L, T1}, {F, T2}});
    using RIPPED = std::vector<std::pair<int, int>>;
    const struct {
        const char* name;
        bool moves;
        bool reserve_f;
        bool routed;
        RIPPED first_told;  // at the first tear-up that takes a path
    } cases[] = {
        // Once S1's path is gone S2 alone uses F and keeps its path.
        {"routing that may move", true, false, true, {{0, 0}}},
        {"routing kept as it came", false, false, false, {}},
        {"an element the caller reserved", true, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ROUTE_CORE core(device);
        ROUTE_CORE_NET first{{S1, true}, {{S1, -1}, {F, 0}, {T1, 1}}, {{T1, 0, INT_MAX, 0.0f}}};
        first.existing_moves = c.moves;
        core.add_net(std::move(first));
        core.add_net({{S2, true}, {}, {{T2, 0, INT_MAX, 0.0f}}});
        if (c.reserve_f) core.reserve(F, 0);
        std::vector<RIPPED> told;
        ROUTE_CORE_OPTIONS options;
        options.max_rounds = 10;
        options.ripped_up = [&](ROUTE_CORE& routed, const std::vector<ROUTE_RIPUP>& ripped) {
            RIPPED sinks;
            for (const ROUTE_RIPUP& rip : ripped) {
                EXPECT_FALSE(routed.sink_result(rip.net, rip.sink).routed);
                sinks.emplace_back(rip.net, rip.sink);
            }
            told.push_back(sinks);
            // Nothing meets a maximum of 1 ps: the path found under it is marked.
            routed.set_delay_bounds(0, 0, 0, 1);
        };
        EXPECT_EQ(core.route(options), c.routed);
        EXPECT_EQ(told.empty() ? RIPPED{} : told.front(), c.first_told);
        if (!c.routed) continue;
        EXPECT_EQ(core.path(0, 0), (std::vector<uint32_t>{S1, L, T1}));
        EXPECT_FALSE(core.sink_result(0, 0).bounds_met);
        EXPECT_EQ(core.path(1, 0), (std::vector<uint32_t>{S2, F, T2}));
    }
}

}  // namespace
