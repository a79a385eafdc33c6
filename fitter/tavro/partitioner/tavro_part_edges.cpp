// The edges of the partitioner netlist: per output terminal of a part node's members, an ordinary
// net to the sinks outside the part node, a dedicated chain link, LAB-typed nets by the sinks'
// input classes and timing edges for critical connections; then ties between the RAM nodes of one
// logical RAM, the nodes of one region and the pieces of one macro.
#include "db/db_cdb_atom.h"
#include "db/db_cut_ram.h"
#include "db/db_hdb_name.h"
#include "fitter/fit/fit_queries.h"
#include "fitter/fit/fit_state.h"
#include "frame/tavro_debug.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_part_netlist_queries.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace {

using EDGE = TAVRO_PART::PART_EDGE;

// The sinks start empty and are filled by the caller. A driver of -1 marks an edge that only ties
// its sinks together.
std::unique_ptr<EDGE> make_edge(int type, int64_t weight, int driver) {
    auto edge = std::make_unique<EDGE>();
    edge->type = type;
    edge->weight = weight;
    edge->driver = driver;
    return edge;
}

}  // namespace

// Rebuilds m_edges from scratch. The old edges go first, timing is computed before the loop that
// reads its bookkeeping, and the logical RAM, region and macro ties follow the terminal edges. The
// part nodes and m_node_map must already agree, because the map decides which connections leave a
// part node.
void TAVRO_PART::build_netlist_edges() {
    if (m_opts.debug > 0) tavro_debug_text("Gathering netlist edges for partitioning problem");
    cleanup_edges();
    m_edges.reserve(m_state.netlist.nodes.size());

    TIMING_BOOKKEEPING bookkeeping;
    // A failed timing run clears the option itself, so the loop below makes no timing edges and
    // later readers of m_opts see timing as off.
    if (m_opts.use_timing && !compute_timing(bookkeeping)) m_opts.use_timing = 0;

    const FIT::NETLIST& netlist = m_state.netlist;
    const FIT::OPORT_TYPE_ID carry_out = m_state.symbol_table.cache.carry_out_type;
    const auto is_dedicated = [&](FIT::OPORT_TYPE_ID port) {
        return port == carry_out || std::any_of(m_dsp_chain_ports.begin(), m_dsp_chain_ports.end(),
                                                [&](const auto& ports) { return ports.second == port.value; });
    };
    // A port found in several sets takes the first match in the order clock, clear, enable, data.
    // EDGE_UNSET means the sink joins no LAB edge.
    const auto lab_class = [&](FIT::IPORT_TYPE_ID port) {
        if (m_lab_clock_ports.contains(port.value)) return int(EDGE_LAB_CLK);
        if (m_lab_clear_ports.contains(port.value)) return int(EDGE_LAB_CLR);
        if (m_lab_enable_ports.contains(port.value)) return int(EDGE_LAB_EN);
        if (m_lab_data_ports.contains(port.value)) return int(EDGE_LAB_DATA);
        return int(EDGE_UNSET);
    };
    // Bounds the sink list of huge nets without changing which nets survive. With fanout_limit 100
    // the cap is 101 and a list stops at 102 sinks, still enough for the pin test below to drop
    // the edge. The 64-bit sum keeps the largest int limit from overflowing.
    const auto fanout_cap = size_t(std::max<int64_t>(int64_t(m_opts.fanout_limit) + 1, 0));
    const auto add_sink = [&](EDGE& edge, uint32_t sink) {
        if (edge.sinks.size() <= fanout_cap) edge.sinks.push_back(sink);
    };
    std::set<std::pair<uint32_t, uint16_t>> default_drivers;  // kept default edges, at debug 5

    for (const auto& part_node : m_nodes) {
        if (part_node->kind == PART_NODE_GLOBAL_NET) {
            for (uint32_t member : part_node->nodes) {
                // Each member of a global net gets its own edge, which bypasses the pin and weight
                // filter below. The driver is the part node's id here, while the terminal edges
                // name a FIT node.
                auto edge = make_edge(EDGE_CLK_LOGIC, m_net_weights[EDGE_CLK_LOGIC], part_node->id);
                edge->sinks = {member};
                m_edges.push_back(std::move(edge));
            }
            continue;
        }
        if (part_node->kind < PART_NODE_NORMAL || part_node->kind > PART_NODE_ALE_MACRO) TAVRO_INTERNAL_ERROR("false");
        for (uint32_t driver : part_node->nodes) {
            const std::vector<FIT::OPORT>& oports = netlist.graph.node_data[driver].oports;
            for (size_t position = 0; position < oports.size(); ++position) {
                const FIT::OTERM term = tavro_part_term_at(FIT::NODE_ID(driver), oports, position);
                const FIT::OPORT& port = term.port;
                // One slot per edge type for this output terminal, indexed by the type, so sinks
                // of the same class share an edge and unused types stay null.
                std::array<std::unique_ptr<EDGE>, NUM_EDGE_TYPES> slots;
                const bool dedicated = is_dedicated(port.port_type);
                // A carry or DSP chain output gets no default edge; its sinks outside the part
                // node all go to the dedicated slot.
                if (!dedicated) slots[EDGE_DEFAULT] = make_edge(EDGE_DEFAULT, m_net_weights[EDGE_DEFAULT], int(driver));
                for (const FIT::ITERM& sink : tavro_part_fanout(netlist, term)) {
                    const uint32_t node = sink.node.value;
                    // Sinks without a part node cannot be placed by the solver, and sinks inside
                    // the driver's own part node can never be cut from it.
                    if (node >= m_node_map.size() || m_node_map[node] == -1 || m_node_map[node] == part_node->id)
                        continue;
                    int type = EDGE_DEDICATED;
                    if (!dedicated) {
                        // A global sink is kept out of the default and timing edges but can still
                        // join a LAB edge through its port class.
                        if (!tavro_part_is_global(netlist, sink)) {
                            // No duplicate check is made, so a node fed through two inputs is
                            // listed twice.
                            add_sink(*slots[EDGE_DEFAULT], node);
                            if (m_opts.use_timing) build_netlist_edges_timing(bookkeeping, driver, node, term, sink);
                        }
                        type = lab_class(sink.port.port_type);
                        // A net weight below 1 switches a LAB class off.
                        if (type != EDGE_UNSET && m_net_weights[size_t(type)] < 1) type = EDGE_UNSET;
                    }
                    if (type == EDGE_UNSET) continue;
                    // LAB edges have no driver because they pull together the sinks that share a
                    // signal, not the cell that makes it.
                    if (!slots[size_t(type)])
                        slots[size_t(type)] = make_edge(type, m_net_weights[size_t(type)], dedicated ? int(driver) : -1);
                    add_sink(*slots[size_t(type)], node);
                }
                for (std::unique_ptr<EDGE>& edge : slots) {
                    if (!edge) continue;
                    const int pins = edge->num_pins();
                    // With a fanout_limit of 100, edges of 2 to 99 pins are kept.
                    if (pins <= 1 || pins >= m_opts.fanout_limit || edge->weight == 0)
                        continue;
                    // Noted before the move below, and only at the debug level at which the
                    // statistics list the terminals missing from this set.
                    if (m_opts.debug > 4 && edge->type == EDGE_DEFAULT)
                        default_drivers.emplace(driver, port.port_type.value);
                    m_edges.push_back(std::move(edge));
                }
            }
        }
    }

    build_netlist_edges_ram_logical();
    build_netlist_edges_region();
    build_netlist_edges_macros();
    if (m_opts.debug > 0) print_netlist_edges_stats(default_drivers);
}

// Groups the RAM nodes by the hierarchy path of their logical RAM and ties each group of two or
// more. It needs the atom netlist; nodes without an atom or a logical name stay untied.
void TAVRO_PART::build_netlist_edges_ram_logical() {
    const int64_t weight = m_net_weights[EDGE_RAM_LOGIC];
    if (weight < 1 || !m_atoms) return;
    std::map<std::string, std::vector<uint32_t>> by_path;
    for (const auto& part_node : m_nodes) {
        if (part_node->kind == PART_NODE_GLOBAL_NET) continue;
        for (uint32_t node : part_node->nodes) {
            const FIT::CORE_NODE_TYPE core = tavro_part_core_class(m_state, node);
            if (core != FIT::CORE_NODE_TYPE::RAM && core != FIT::CORE_NODE_TYPE::RAM_SLICE) continue;
            const CDB_ATOM_NODE* atom = m_atoms->get_atom_by_id(node);
            const HDB_INSTANCE_NAME* logical = atom ? CUT_RAM_UTIL::get_logical_name(atom) : nullptr;
            if (logical) by_path[logical->get_hierarchy_path()].push_back(node);
        }
    }
    for (auto& [path, group] : by_path) {
        if (group.size() < 2) continue;
        auto edge = make_edge(EDGE_RAM_LOGIC, weight, -1);
        edge->sinks = std::move(group);
        m_edges.push_back(std::move(edge));
    }
}

// Ties the part nodes of each registered region through one representative member each. Nodes 3, 7
// and 9 in part nodes 1, 1 and 2 give the sinks 3 and 9.
void TAVRO_PART::build_netlist_edges_region() {
    const int64_t weight = m_net_weights[EDGE_REGION];
    if (weight < 1) return;
    const FIT::CONSTRAINTS& constraints = m_state.constraints;
    for (FIT::CONSTRAINT_ID id : FIT::constraint_ids(constraints)) {
        if (!FIT::is_registered(constraints, id)) continue;
        const FIT::CONSTRAINT_DATA& data = FIT::get_data(constraints, id);
        if (FIT::is_locked_xy(data) || FIT::is_locked_xyz(data)) continue;
        std::vector<uint32_t> nodes;
        for (FIT::NODE_ID node : FIT::get_nodes(constraints, id)) nodes.push_back(node.value);
        // Sorting makes the lowest node id the representative of its part node, whatever order the
        // constraint lists its nodes in.
        std::sort(nodes.begin(), nodes.end());
        auto edge = make_edge(EDGE_REGION, weight, -1);
        std::set<int32_t> seen;
        for (uint32_t node : nodes)
            if (node < m_node_map.size() && m_node_map[node] != -1 && seen.insert(m_node_map[node]).second)
                edge->sinks.push_back(node);
        if (edge->sinks.size() > 1) m_edges.push_back(std::move(edge));
    }
}

void TAVRO_PART::build_netlist_edges_macros() {
    const int64_t weight = m_net_weights[EDGE_MACRO];
    if (weight < 1) return;
    const FIT::MACROS& macros = m_state.macros;
    // Sized with the unused macros included because the macro id is the index.
    std::vector<std::set<int32_t>> part_nodes(size_t(FIT::num_macros_including_unused(macros)));
    for (FIT::MACRO_ID id : FIT::macro_ids(macros))
        for (FIT::NODE_ID node : FIT::macro(macros, id).nodes)
            if (node.value < m_node_map.size() && m_node_map[node.value] != -1)
                part_nodes[size_t(id.value)].insert(m_node_map[node.value]);
    for (const std::set<int32_t>& ids : part_nodes) {
        // A macro held by a single part node, or by none, cannot be split and needs no edge.
        if (ids.size() < 2) continue;
        auto edge = make_edge(EDGE_MACRO, weight, -1);
        // The first member stands for its part node, which relies on a mapped part node having at
        // least one.
        for (int32_t id : ids) edge->sinks.push_back(m_nodes[size_t(id)]->nodes.front());
        m_edges.push_back(std::move(edge));
    }
}
