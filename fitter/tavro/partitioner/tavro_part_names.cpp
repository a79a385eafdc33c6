/*
 * Turns the partitioner's ids into readable text and reads a node's locked location from the
 * constraints. A terminal's text joins two sources: the hierarchy index gives the node part, and
 * the symbol table gives the port part, with the node's type selecting the bus width. The index is
 * filled once, in the constructor, and keeps a reference to the hierarchy's forest, so the
 * hierarchy must outlive it and must not change in between. The ordering of node type keys and
 * their printed form also live here.
 */
#include "partitioner/tavro_part_names.h"

#include "fitter/fit/fit_queries.h"
#include "partitioner/tavro_part.h"

#include <boost/format.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// One body serves both directions. The width is keyed by node type as well as port, so one port
// type can be a bus on one node type and a single bit on another.
template <class PORT_ID, class WIDTHS>
std::string port_text(const std::string& name, const WIDTHS& widths, FIT::TYPE_ID node_type, PORT_ID port, int bit) {
    // A name without a colon is kept whole. "A:B:data" is cut to "data", which with bit 3 and
    // width 8 becomes "data[3]".
    const size_t colon = name.rfind(':');
    std::string text = colon == std::string::npos ? name : name.substr(colon + 1);
    const auto width = widths.find({node_type, port});
    if (width == widths.end()) throw std::out_of_range("Key not found");
    if (width->value != 1) text += fmt::format("[{}]", bit);
    return text;
}

}  // namespace

// The initializers must follow the field order of the struct: all five fields have the same type,
// so a swap would still compile.
TAVRO_PART_NAMED_TYPES tavro_part_named_types(const FIT::SYMBOL_TABLE& symbols) {
    return {tavro_part_node_type(symbols, "FF:LAB"), tavro_part_node_type(symbols, "FF:ZIPI"),
            tavro_part_node_type(symbols, "FP_MAC"), tavro_part_node_type(symbols, "LOGIC_MODULE"),
            tavro_part_node_type(symbols, "RAM")};
}

std::string tavro_part_iport_text(const FIT::STATE& state, FIT::TYPE_ID node_type, FIT::IPORT_TYPE_ID port, int bit) {
    const FIT::SYMBOL_TABLE& symbols = state.symbol_table;
    return port_text(tavro_part_name_of(symbols.iport_types, port), symbols.iport_bus_width, node_type, port, bit);
}

std::string tavro_part_oport_text(const FIT::STATE& state, FIT::TYPE_ID node_type, FIT::OPORT_TYPE_ID port, int bit) {
    const FIT::SYMBOL_TABLE& symbols = state.symbol_table;
    return port_text(tavro_part_name_of(symbols.oport_types, port), symbols.oport_bus_width, node_type, port, bit);
}

std::optional<FIT::LOC_BASE<short>> tavro_part_locked_location(const FIT::CONSTRAINTS& constraints,
                                                               FIT::NODE_ID node) {
    const FIT::CONSTRAINT_ID id = FIT::get_constraint(constraints, node);
    // This test has to come before get_data, which is asked only for a registered id.
    if (!FIT::is_registered(constraints, id)) return std::nullopt;
    return FIT::locked_xyz(FIT::get_data(constraints, id));
}

TAVRO_PART_NODE_NAMES::TAVRO_PART_NODE_NAMES(const FIT::NETLIST_HIERARCHY& hierarchy) : m_forest(hierarchy.forest) {
    for (int entry = 0; entry < int(m_forest.nodes.size()); ++entry) {
        if (!m_forest.is_valid_node_id(entry)) continue;
        // Entries that hold something other than a node get no index entry; they still supply
        // names as ancestors.
        if (const auto* node = std::get_if<FIT::NODE_ID>(&m_forest.nodes[entry].value.data))
            m_entry_of_node.emplace(node->value, entry);
    }
}

std::string TAVRO_PART_NODE_NAMES::text(FIT::NODE_ID node) const {
    const auto found = m_entry_of_node.find(node.value);
    if (found == m_entry_of_node.end()) return std::to_string(node.value);
    std::vector<const std::string*> path;  // the entry up to its top entry
    for (int entry = found->second; entry != -1; entry = m_forest.nodes[entry].parent)
        path.push_back(&m_forest.nodes[entry].value.name);
    // Handled before the top entry may be dropped, so the path below keeps at least one name.
    if (path.size() == 1) return path.front()->empty() ? "|" : *path.front();
    // The path runs from the node upwards, so the top entry is last. Names "u1", "top", "" lose
    // the empty one and are read backwards as "top|u1".
    if (path.back()->empty()) path.pop_back();
    std::string text;
    for (auto name = path.rbegin(); name != path.rend(); ++name) {
        if (!text.empty()) text += '|';
        text += **name;
    }
    return text;
}

std::string tavro_part_oterm_text(const TAVRO_PART_NODE_NAMES& names, const FIT::STATE& state,
                                  const FIT::OTERM& term) {
    const FIT::TYPE_ID type = state.netlist.types[term.node.value];
    return names.text(term.node) + " (" + tavro_part_oport_text(state, type, term.port.port_type, term.port.index) +
           ")";
}

std::string tavro_part_iterm_text(const TAVRO_PART_NODE_NAMES& names, const FIT::STATE& state,
                                  const FIT::ITERM& term) {
    const FIT::TYPE_ID type = state.netlist.types[term.node.value];
    return names.text(term.node) + " (" + tavro_part_iport_text(state, type, term.port.port_type, term.port.index) +
           ")";
}

// Kinds ascend while types and constraints descend: within a kind, type 7 comes before type 3, and
// for one type, constraint 2 comes before -1.
bool TAVRO_PART::SORT_NODE_TYPE_DETAILS::operator()(const NODE_TYPE_DETAILS& a, const NODE_TYPE_DETAILS& b) const {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.type != b.type) return a.type > b.type;
    return a.constraint > b.constraint;
}

std::string TAVRO_PART::NODE_TYPE_DETAILS::describe(const FIT::STATE& state) const {
    switch (kind) {
        case DETAIL_FIT_TYPE: {
            // A negative constraint stands for none, so no name is looked up for it.
            const std::string constraint_name =
                constraint < 0 ? "n/a" : FIT::get_name(state.constraints, FIT::CONSTRAINT_ID(constraint));
            return (boost::format("FIT Type (%3d): %12s, FIT Constraint (%2d): %30s") % type %
                    tavro_part_node_type_name(state.symbol_table, FIT::TYPE_ID(type)) % constraint % constraint_name)
                .str();
        }
        // The FIT row has 34 fixed characters and fields of 3, 12, 2 and 30, which makes 81.
        // Padding to 81 right-aligns these labels with it.
        case DETAIL_CLK_TYPE: return (boost::format("%81s") % "CLK Type").str();
        case DETAIL_LAB_TYPE: return (boost::format("%81s") % "LAB Type").str();
        case DETAIL_ALE_TYPE: return (boost::format("%81s") % "ALE Type").str();
    }
    TAVRO_INTERNAL_ERROR("false");
}

std::string TAVRO_PART::edge_type_name(int type) {
    // The test must precede the cast below, which would turn a negative type into a huge index.
    if (type < 0 || type >= NUM_EDGE_TYPES) TAVRO_INTERNAL_ERROR("false");
    return TAVRO_PART_EDGE_CLASSES[size_t(type)].name;
}

const char* TAVRO_PART::edge_class_option_key(int index) {
    if (index < 0 || index >= NUM_EDGE_TYPES) TAVRO_INTERNAL_ERROR("false");
    return TAVRO_PART_EDGE_CLASSES[size_t(index)].key;
}
