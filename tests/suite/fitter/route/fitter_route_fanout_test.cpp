// Fanout limits in the route core: a net's tree branches from an element only while the element
// drives fewer core-fabric elements than its limit allows in its place in the tree; where no
// other branching point reaches a sink, the sink stays unrouted and the route fails.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_fanout_limits.h"
#include "ddb/ddb_dygr.h"
#include "fitter/route/fitter_route_core.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct TEST_DIE {
    std::vector<DEV_ELEMENT_ENUM> elements;  // node id = position
    std::vector<std::pair<uint32_t, uint32_t>> edges;
};

// A device of the part on a die assembled by hand, described as the generator describes its
// family's devices: the catalogue's limit of each kind and the family's own limits.
std::shared_ptr<const ROUTE_DEVICE> route_device(const char* part, const TEST_DIE& die) {
    const DEV_PART_ENUM part_enum = dev_find_part_by_name(part);
    const DEV_FAMILY_ENUM base_family =
        DEV_FAMILY_MANAGER().get_base_family_enum(dev_device_info(dev_part_info(part_enum)->device)->family);
    DYGR_ROUTE_GRAPH_BUILDER graph;
    for (size_t i = 0; i < die.elements.size(); ++i) graph.add_element(die.elements[i], 0, 0, static_cast<int>(i));
    for (const auto& [from, to] : die.edges) graph.add_edge(from, to, DYGR_GRAPH_TYPE_CRF);
    auto descs = std::make_shared<std::vector<DEV_ELEMENT_DESC>>();
    for (DEV_ELEMENT_ENUM kind : {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_LAB_RE}) {
        DEV_ELEMENT_DESC& desc = descs->emplace_back(kind);
        desc.set_int_data(DEV_ELEMENT_DESC_INT_FANOUT_LIMIT, *dev_element_kind_info(kind)->fanout_limit);
        dev_add_family_fanout_limits(base_family, desc);
    }
    std::unique_ptr<DYGR_PLACE_INFO> place = DYGR_PLACE_INFO_BUILDER(1, 1).build();
    auto route = std::make_unique<DYGR_ROUTE_INFO>(graph.build(), place.get(), base_family,
                                                   std::vector<DYGR_TILE_KIND>{DYGR_TILE_KIND::LAB});
    auto die_info = std::make_unique<DYGR_DIE_INFO>(std::move(place), std::move(route), descs, std::vector<DEV_GID>{});
    return std::make_shared<const ROUTE_DEVICE>(ddb_make_device(part_enum, std::move(die_info), descs));
}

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
        ROUTE_CORE core(route_device(c.part, c.die));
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
