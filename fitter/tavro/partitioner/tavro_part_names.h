#pragma once
// The FIT partitioner's look-ups in the state's symbol table and its name texts: type ids by name,
// names by id (both internal errors when absent), port types by name with a found flag, port and
// terminal texts, and the full hierarchical names of FIT nodes.
#include "fitter/fit/fit_state.h"
#include "frame/tavro_format.h"
#include "tavro_internal_error.h"

#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>

// The id of a name; a name the table does not hold stops with "No ID found for: <name>".
template <class ID>
ID tavro_part_id_of(const KTL::STRONG_ID_VALUE_MAP<ID, std::string>& names, const std::string& name) {
    const ID id = names.find(name);
    if (!id.is_valid()) TAVRO_INTERNAL_ERROR(tavro_format("No ID found for: %s", name.c_str()).c_str());
    return id;
}

// The name of an id; an id beyond the table stops with "ID out of range: id(<id>) > max_id(<n>) ".
template <class ID>
const std::string& tavro_part_name_of(const KTL::STRONG_ID_VALUE_MAP<ID, std::string>& names, ID id) {
    if (size_t(id.value) >= names.size()) {
        std::ostringstream id_text;
        id_text << id.value;
        TAVRO_INTERNAL_ERROR(tavro_format("ID out of range: id(%s) > max_id(%lu) ", id_text.str().c_str(),
                                          static_cast<unsigned long>(names.size() - 1))
                                 .c_str());
    }
    return names.value(id);
}

// The id of a name and whether the table holds it.
template <class ID>
std::pair<ID, bool> tavro_part_find_id(const KTL::STRONG_ID_VALUE_MAP<ID, std::string>& names,
                                       const std::string& name) {
    const ID id = names.find(name);
    return {id, id.is_valid()};
}

inline FIT::TYPE_ID tavro_part_node_type(const FIT::SYMBOL_TABLE& symbols, const std::string& name) {
    return tavro_part_id_of(symbols.node_types, name);
}
inline const std::string& tavro_part_node_type_name(const FIT::SYMBOL_TABLE& symbols, FIT::TYPE_ID type) {
    return tavro_part_name_of(symbols.node_types, type);
}

// The node types that statistics and traces name, each looked up when asked for.
struct TAVRO_PART_NAMED_TYPES {
    FIT::TYPE_ID ff_lab, ff_zipi, fp_mac, logic_module, ram;
};
TAVRO_PART_NAMED_TYPES tavro_part_named_types(const FIT::SYMBOL_TABLE& symbols);

// The port part of a terminal's text: the port name after its last ':', with "[bit]" unless the
// port is one bit wide. A port without a bus width throws std::out_of_range("Key not found").
std::string tavro_part_iport_text(const FIT::STATE& state, FIT::TYPE_ID node_type, FIT::IPORT_TYPE_ID port, int bit);
std::string tavro_part_oport_text(const FIT::STATE& state, FIT::TYPE_ID node_type, FIT::OPORT_TYPE_ID port, int bit);

// The node's locked location; none without a registered constraint or an exact one.
std::optional<FIT::LOC_BASE<short>> tavro_part_locked_location(const FIT::CONSTRAINTS& constraints, FIT::NODE_ID node);

// Full hierarchical node names: the names of a node's hierarchy entry and its ancestors, top
// down, joined by "|" (an unnamed top entry left out; an unnamed top entry alone is "|"); the id
// in decimal for a node without an entry. The index from node to entry is built once.
class TAVRO_PART_NODE_NAMES {
public:
    explicit TAVRO_PART_NODE_NAMES(const FIT::NETLIST_HIERARCHY& hierarchy);
    std::string text(FIT::NODE_ID node) const;

private:
    const FIT::HIERARCHY_FOREST& m_forest;
    std::unordered_map<uint32_t, int> m_entry_of_node;
};

// "<node text> (<port text>)".
std::string tavro_part_oterm_text(const TAVRO_PART_NODE_NAMES& names, const FIT::STATE& state, const FIT::OTERM& term);
std::string tavro_part_iterm_text(const TAVRO_PART_NODE_NAMES& names, const FIT::STATE& state, const FIT::ITERM& term);
