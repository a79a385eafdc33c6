// What the partitioner prints about its edges: the pin check, type counts and pin histogram of
// every build, the output terminals left without a default edge, and the forest diagnostic.
#include "fitter/fit/fit_state.h"
#include "frame/tavro_debug.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_part_names.h"
#include "partitioner/tavro_part_netlist_queries.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace {

// The histogram's buckets by pin count: 2 to 9 one each, 10 to 99, 100 to 999, from 1000 below the
// fanout limit, and the rest.
constexpr int PIN_BUCKETS = 12;

// Needs at least 2 pins, which the caller checks first. 2 pins give bucket 0, 9 give 7, 10 give 8
// and 250 give 9. The fanout limit is looked at only from 1000 pins up.
int pin_bucket(int pins, int fanout_limit) {
    if (pins < 10) return pins - 2;
    if (pins < 100) return 8;
    if (pins < 1000) return 9;
    return pins < fanout_limit ? 10 : 11;
}

// The inputs the forest walk may not cross, each flagged false: the global and the tied-off ones.
TAVRO_PART_FOREST_TABLE forest_table(const FIT::NETLIST& netlist) {
    TAVRO_PART_FOREST_TABLE table;
    for (FIT::NODE_ID node : netlist.nodes) {
        for (const auto& input : netlist.graph.node_data[node.value].fanin) {
            const FIT::ITERM term{node, input.first};
            const auto data = netlist.iterm_data.find(term);
            if (tavro_part_is_global(netlist, term) || (data != netlist.iterm_data.end() && data->value.tied_off))
                table[term] = false;
        }
    }
    return table;
}

}  // namespace

// Checks each edge while counting it, so a malformed edge raises an internal error before any
// totals are printed. The set of default drivers is filled only above debug level 4, the same
// level at which the last part reads it.
void TAVRO_PART::print_netlist_edges_stats(const std::set<std::pair<uint32_t, uint16_t>>& default_drivers) const {
    std::array<int, NUM_EDGE_TYPES> by_type{};
    std::array<int, PIN_BUCKETS> by_pins{};
    int default_without_driver = 0;
    for (size_t i = 0; i < m_edges.size(); ++i) {
        const PART_EDGE& edge = *m_edges[i];
        const int pins = edge.num_pins();
        // The edge's details are printed before the internal error so that the log shows which one
        // broke the rule.
        if (pins < 2) {
            tavro_debug("Edge %d, type: %d, wt: %ld, has #pins = %d (driver? %d, #sinks: %d)", int(i), edge.type,
                        long(edge.weight), pins, int(edge.driver != -1), int(edge.sinks.size()));
            TAVRO_INTERNAL_ERROR("false");
        }
        if (edge.type < 0 || edge.type >= NUM_EDGE_TYPES) TAVRO_INTERNAL_ERROR("false");
        ++by_type[size_t(edge.type)];
        ++by_pins[size_t(pin_bucket(pins, m_opts.fanout_limit))];
        if (edge.type == EDGE_DEFAULT && edge.driver == -1) ++default_without_driver;
    }

    tavro_debug("Edge types (total #edges: %d) ...", int(m_edges.size()));
    for (int type = 0; type < NUM_EDGE_TYPES; ++type)
        tavro_debug("    Type: %12s, #edges: %8d", edge_type_name(type).c_str(), by_type[size_t(type)]);
    tavro_debug_text("Edge histogram ...");
    const int limit = m_opts.fanout_limit;
    // These ranges are labels only and must stay in the order of the buckets that pin_bucket
    // returns. The -1 in the last one stands for no upper end.
    const std::array<std::pair<int, int>, PIN_BUCKETS> ranges{
        {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 99}, {100, 999}, {1000, limit - 1},
         {limit, -1}}};
    for (size_t b = 0; b < ranges.size(); ++b)
        tavro_debug("   #pins: %4d to %4d, #edges: %8d", ranges[b].first, ranges[b].second, by_pins[b]);
    // Default edges are made with their driving node, so this count is expected to be zero.
    tavro_debug("   #default edges without a driver: %d%s", default_without_driver,
                default_without_driver >= 1 ? " <=== INVESTIGATE!" : "");

    if (m_opts.debug <= 4 || !tavro_debug_enabled(MSG_D_LEVEL_2)) return;
    const FIT::NETLIST& netlist = m_state.netlist;
    const TAVRO_PART_NODE_NAMES names(netlist.hierarchy);
    // Lists each output terminal whose default edge was not kept: chain outputs, terminals with no
    // ordinary sink outside their part node, and nets dropped by the pin or weight filter.
    for (FIT::NODE_ID node : netlist.nodes) {
        for (const FIT::OPORT& port : netlist.graph.node_data[node.value].oports) {
            if (default_drivers.contains({node.value, port.port_type.value})) continue;
            const FIT::OTERM term{node, port};
            const std::span<const FIT::ITERM> fanout = tavro_part_fanout(netlist, term);
            tavro_debug("Could not find edge with fanout: %d", int(fanout.size()));
            tavro_debug("   Driver: %s", tavro_part_oterm_text(names, m_state, term).c_str());
            for (const FIT::ITERM& sink : fanout)
                tavro_debug("       Sink: %s", tavro_part_iterm_text(names, m_state, sink).c_str());
        }
    }
}

// Walks forward from the root nodes and prints the cells the walk does not reach. It is a
// diagnostic that ends the process with status 1, so nothing after a call to it runs.
void TAVRO_PART::build_netlist_edges_forests() {
    const FIT::NETLIST& netlist = m_state.netlist;
    // All roots share this one stamp, so a node reached from an earlier root is not walked again.
    constexpr int ROOT_STAMP = std::numeric_limits<int>::max() - 1;
    std::vector<int> visit(m_node_map.size(), -1);
    const TAVRO_PART_FOREST_TABLE forest = forest_table(netlist);
    for (FIT::NODE_ID node : netlist.nodes) {
        if (node.value >= m_node_map.size() || m_node_map[node.value] == -1) continue;
        const auto& fanin = netlist.graph.node_data[node.value].fanin;
        // A node with no inputs at all also counts as a root, since none_of holds for an empty
        // range.
        const bool root = std::none_of(fanin.begin(), fanin.end(), [&](const auto& input) {
            return tavro_part_forest_flag(forest, {node, input.first});
        });
        if (!root) continue;
        visit[node.value] = ROOT_STAMP;
        dfs(node.value, visit, ROOT_STAMP, true, forest);
    }
    int unreachable = 0;
    for (size_t node = 0; node < visit.size(); ++node) {
        // Ids without a part node are never stamped, so they are listed and counted here as well.
        if (visit[node] >= ROOT_STAMP) continue;
        ++unreachable;
        tavro_debug("   Cell: %s", node_text(FIT::NODE_ID(uint32_t(node))).c_str());
    }
    tavro_debug("Forest/tree analysis:  %d unreachable nodes (%d total FIT nodes)", unreachable, int(visit.size()));
    std::exit(1);
}

// Follows connections with its own stack, so a long chain of cells cannot exhaust the call stack.
// The start node is not stamped here; the caller does that first, otherwise a loop back to it
// would push it a second time.
void TAVRO_PART::dfs(uint32_t start, std::vector<int>& visit, int stamp, bool forward,
                     const TAVRO_PART_FOREST_TABLE& forest) const {
    const FIT::NETLIST& netlist = m_state.netlist;
    const auto stamp_and_push = [&](uint32_t node, std::vector<uint32_t>& stack) {
        // A node is stamped when pushed, not when popped, so two paths meeting at it put it on the
        // stack once. A higher stamp from an earlier walk also blocks it.
        if (node >= visit.size() || m_node_map[node] == -1 || visit[node] >= stamp) return;
        visit[node] = stamp;
        stack.push_back(node);
    };
    std::vector<uint32_t> stack{start};
    while (!stack.empty()) {
        const uint32_t node = stack.back();
        stack.pop_back();
        const FIT::NODE_DATA& data = netlist.graph.node_data[node];
        if (forward) {
            // Going forward, only global inputs stop the walk; going backward, the forest table
            // decides.
            for (const FIT::ITERM& sink : data.fanout)
                if (!tavro_part_is_global(netlist, sink)) stamp_and_push(sink.node.value, stack);
            continue;
        }
        for (const auto& [port, driver] : data.fanin)
            if (tavro_part_forest_flag(forest, {FIT::NODE_ID(node), port})) stamp_and_push(driver.node.value, stack);
    }
}
