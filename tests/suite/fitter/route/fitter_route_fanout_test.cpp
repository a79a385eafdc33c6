// Fanout limits in the route core: a net's tree branches from an element only while the element
// drives fewer core-fabric elements than its limit allows in its place in the tree; where no
// other branching point reaches a sink, the sink stays unrouted and the route fails.
#include "fitter/route/fitter_route_core.h"
#include "fitter/route/fitter_route_fanout.h"
#include "fitter_route_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr const char* FAMILY_50_PART = "KH840-6";  // LAB routing blocks and short wires have limits of their own
constexpr const char* OTHER_PART = "KO804-6";      // only the catalogue's limits

struct CASE {
    const char* what;
    const char* part;
    TEST_DIE die;
    ROUTE_SOURCE source;
    std::vector<uint32_t> targets;               // routed in this order
    std::vector<std::vector<uint32_t>> paths;    // per sink; empty: unrouted
};

}  // namespace

TEST(FitterRouteFanout, TreesBranchOnlyFromElementsBelowTheirLimit) {
    // A LAB output S drives short wire W, which drives two cell inputs; the second cell input is
    // also reached from S over long wire L (a longer way). X is a LAB routing block W may drive.
    enum : uint32_t { S, W, T1, T2, L, X };
    const std::vector<DEV_ELEMENT_ENUM> elements = {DEV_ELEMENT_LAB_RE,     DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_CELL_INPUT,
                                                    DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_WIRE_LONG,  DEV_ELEMENT_LAB_RE};
    const TEST_DIE hop{elements, {{S, W}, {W, T1}, {W, T2}, {S, L}, {L, T2}}};
    TEST_DIE into_lab = hop;
    into_lab.edges.push_back({W, X});
    TEST_DIE only_through_w = hop;
    only_through_w.edges = {{W, T1}, {W, T2}};
    TEST_DIE second_only_through_w = hop;
    second_only_through_w.edges = {{S, W}, {W, T1}, {W, T2}, {S, L}, {L, T1}};

    // A LAB output S drives five cell inputs P0..P4 and long wire L, which drives P4 and P5.
    enum : uint32_t { P0 = 2, P1, P2, P3, P4, P5 };
    const TEST_DIE lab_output{{DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_CELL_INPUT,
                               DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_CELL_INPUT},
                              {{S, P0}, {S, P1}, {S, P2}, {S, P3}, {S, P4}, {S, 1}, {1, P4}, {1, P5}}};
    const std::vector<uint32_t> lab_output_targets = {P5, P0, P1, P2, P3, P4};
    const std::vector<std::vector<uint32_t>> lab_output_direct = {{S, 1, P5}, {S, P0}, {S, P1}, {S, P2}, {S, P3}};

    const CASE cases[] = {
        {"a short wire that reaches no LAB routing block drives one element", FAMILY_50_PART, hop, {S, true},
         {T1, T2}, {{S, W, T1}, {S, L, T2}}},
        {"without the family's limit the short wire branches", OTHER_PART, hop, {S, true},
         {T1, T2}, {{S, W, T1}, {S, W, T2}}},
        {"a sink left unrouted is routed first the next time: then both find a way", FAMILY_50_PART,
         second_only_through_w, {S, true}, {T1, T2}, {{S, L, T1}, {S, W, T2}}},
        {"a short wire that drives a LAB routing block keeps its kind's limit", FAMILY_50_PART, into_lab, {S, true},
         {T1, T2}, {{S, W, T1}, {S, W, T2}}},
        {"a register on the short wire drives one element: one sink has no way (the one left unrouted is tried first, "
         "once)",
         FAMILY_50_PART, only_through_w, {W, false}, {T1, T2}, {{}, {T2}}},
        {"a LAB routing block that starts the tree drives five elements", FAMILY_50_PART, lab_output, {S, true},
         lab_output_targets, [&] {
             auto paths = lab_output_direct;
             paths.push_back({S, 1, P4});
             return paths;
         }()},
        {"without the family's limit it drives six", OTHER_PART, lab_output, {S, true}, lab_output_targets, [&] {
             auto paths = lab_output_direct;
             paths.push_back({S, P4});
             return paths;
         }()},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ROUTE_CORE core(hand_built_route_device(c.part, c.die));
        ROUTE_CORE_NET net{c.source, {}, {}};
        for (uint32_t target : c.targets) net.sinks.push_back({target, 0, INT32_MAX, 0.0f});
        core.add_net(std::move(net));
        bool all_routed = true;
        const bool legal = core.route();
        for (size_t s = 0; s < c.targets.size(); ++s) {
            const bool routed = core.sink_result(0, static_cast<int>(s)).routed;
            all_routed = all_routed && routed;
            EXPECT_EQ(routed ? core.path(0, static_cast<int>(s)) : std::vector<uint32_t>{}, c.paths[s]) << "sink " << s;
        }
        EXPECT_EQ(legal, all_routed);
    }
}

// The view keeps each element's limits packed; every element of a generated die, at both places in
// a tree, must read back what the device's limits say (none where they exceed 65,534).
TEST(FitterRouteFanout, TheDeviceViewGivesEveryElementItsLimits) {
    for (const char* part : {FAMILY_50_PART, OTHER_PART}) {
        SCOPED_TRACE(part);
        const ROUTE_DEVICE view(ddb_create_device(dev_find_part_by_name(part), 8, 6));
        const DYGR_FANOUT_LIMITS limits(view.graph(), view.device().get_basic_info()->get_element_descs());
        for (uint32_t node = 0; node < view.size(); ++node) {
            for (const bool starts_tree : {false, true}) {
                const int expected = limits.limit(node, starts_tree);
                ASSERT_EQ(view.fanout_limit(node, starts_tree), expected >= UINT16_MAX ? DYGR_FANOUT_LIMITS::NO_LIMIT : std::max(expected, 0))
                    << "node " << node << (starts_tree ? " starting a tree" : "");
            }
        }
    }
}

// A router keeps one room for the nets it routes in turn: started on another tree, the room must
// answer as a new room on that tree does, whatever trees it held before.
TEST(FitterRouteFanout, ARoomStartedAnewForgetsItsLastTree) {
    // A LAB output S drives short wire W, which drives two cell inputs T1 and T2.
    enum : uint32_t { S, W, T1, T2 };
    const std::shared_ptr<const ROUTE_DEVICE> device = hand_built_route_device(
        FAMILY_50_PART, {{DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_CELL_INPUT},
                         {{S, W}, {W, T1}, {W, T2}}});
    struct TREE {
        ROUTE_SOURCE source;
        std::vector<ROUTE_TREE_NODE> elements;
    };
    const TREE register_on_w_drives_t1{{W, false}, {{T1, -1, {}, false}}};  // W may drive no more
    const TREE register_on_w_alone{{W, false}, {}};
    const TREE s_to_t1{{S, true}, {{S, -1, {}, false}, {W, 0, {}, false}, {T1, 1, {}, false}}};
    const TREE s_alone{{S, true}, {{S, -1, {}, false}}};
    const struct {
        const char* what;
        std::vector<TREE> trees;  // started in this order
    } cases[] = {
        {"the source's children of the last tree", {register_on_w_drives_t1, register_on_w_alone}},
        {"the elements of a longer last tree", {s_to_t1, s_alone}},
        {"a tree in the tree's place", {s_to_t1, register_on_w_drives_t1, s_to_t1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ROUTE_FANOUT_ROOM reused(*device);
        for (size_t t = 0; t < c.trees.size(); ++t) {
            const TREE& tree = c.trees[t];
            reused.start(tree.source, tree.elements);
            const ROUTE_FANOUT_ROOM fresh(*device, tree.source, tree.elements);
            EXPECT_EQ(reused.source_has_room(), fresh.source_has_room()) << "tree " << t;
            for (size_t i = 0; i < tree.elements.size(); ++i)
                EXPECT_EQ(reused.tree_element_has_room(i), fresh.tree_element_has_room(i)) << "tree " << t << ", element " << i;
        }
    }
}
