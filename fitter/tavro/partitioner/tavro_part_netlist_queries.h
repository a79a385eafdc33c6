#pragma once
// Connectivity questions the partitioner's builders ask of the FIT netlist.
#include "fitter/fit/fit_state.h"

#include <span>
#include <vector>

// The input terminals that the output terminal drives; none for a terminal without fanout.
inline std::span<const FIT::ITERM> tavro_part_fanout(const FIT::NETLIST& netlist, const FIT::OTERM& term) {
    const auto range = netlist.graph.oterm_fanout.find(term);
    if (range == netlist.graph.oterm_fanout.end() || term.node.value >= netlist.graph.node_data.size()) return {};
    const std::vector<FIT::ITERM>& fanout = netlist.graph.node_data[term.node.value].fanout;
    const size_t first = std::min<size_t>(range->value.first, fanout.size());
    const size_t end = std::min<size_t>(range->value.second, fanout.size());
    return first < end ? std::span<const FIT::ITERM>(fanout.data() + first, end - first) : std::span<const FIT::ITERM>();
}

inline bool tavro_part_has_fanout(const FIT::NETLIST& netlist, const FIT::OTERM& term) {
    return !tavro_part_fanout(netlist, term).empty();
}

inline bool tavro_part_has_driver(const FIT::NETLIST& netlist, const FIT::ITERM& term) {
    return netlist.graph.oterm_fanin.contains(term);
}

// A global input terminal: one with a global-edge entry whose state is not Off.
inline bool tavro_part_is_global(const FIT::NETLIST& netlist, const FIT::ITERM& term) {
    const auto entry = netlist.global_edges.find(term);
    return entry != netlist.global_edges.end() && entry->value != FIT::GLOBAL_EDGE_STATE::Off;
}

// The core class of the node's type; INVALID for a type beyond the table.
inline FIT::CORE_NODE_TYPE tavro_part_core_class(const FIT::STATE& state, uint32_t node) {
    const FIT::TYPE_ID type = state.netlist.types[node];
    const std::vector<FIT::CORE_NODE_TYPE>& core = state.symbol_table.cache.core_node_types;
    return type.value < core.size() ? core[type.value] : FIT::CORE_NODE_TYPE::INVALID;
}

inline FIT::OTERM tavro_part_oterm(uint32_t node, FIT::OPORT_TYPE_ID port) {
    return FIT::OTERM{FIT::NODE_ID(node), FIT::OPORT{port, 0}};
}
inline FIT::ITERM tavro_part_iterm(uint32_t node, FIT::IPORT_TYPE_ID port) {
    return FIT::ITERM{FIT::NODE_ID(node), FIT::IPORT{port, 0}};
}

// The terminal at a position of a node's port list; a position past the list throws
// std::out_of_range.
template <class PORT>
FIT::TERM<PORT> tavro_part_term_at(FIT::NODE_ID node, const std::vector<PORT>& ports, size_t position) {
    return FIT::TERM<PORT>{node, ports.at(position)};
}

// The forest walk's flags by input terminal: whether the walk may cross the input.
using TAVRO_PART_FOREST_TABLE = KTL::DENSE_HASH<FIT::ITERM, bool>;

// The flag stored for the terminal; true for a terminal the table does not hold.
inline bool tavro_part_forest_flag(const TAVRO_PART_FOREST_TABLE& table, const FIT::ITERM& term) {
    const auto entry = table.find(term);
    return entry == table.end() || entry->value;
}
