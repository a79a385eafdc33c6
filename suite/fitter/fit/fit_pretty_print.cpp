/*
 * Writes indented text listings of a symbol table and of a netlist to the caller's stream, and
 * puts a one-line summary of a state in the call journal. Port and node type ids become names
 * through one shared lookup that tolerates ids beyond the name map. Per-type and per-node details
 * are bounds-checked, so a partly filled table still prints.
 */
#include "fit_pretty_print.h"

#include "fit_state.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace FIT {

namespace {

template <typename ID>
const std::string& name_of(const KTL::STRONG_ID_VALUE_MAP<ID, std::string>& names, ID id) {
    // Static because the function returns a reference, which must stay valid after the call for an
    // id outside the map too.
    static const std::string unknown = "?";
    return id.value < names.size() ? names.value(id) : unknown;
}

template <typename ID>
void print_names(std::ostream& os, const char* heading, const KTL::STRONG_ID_VALUE_MAP<ID, std::string>& names) {
    os << heading << " (" << names.size() << "):\n";
    for (size_t id = 0; id < names.size(); ++id) os << "  " << id << ' ' << names.values()[id] << '\n';
}

template <typename ID>
void print_port_list(std::ostream& os, const char* heading, const std::vector<ID>& ports,
                     const KTL::STRONG_ID_VALUE_MAP<ID, std::string>& names) {
    os << "    " << heading << ':';
    for (ID port : ports) os << ' ' << name_of(names, port);
    os << '\n';
}

}  // namespace

void pretty_print(std::ostream& os, const SYMBOL_TABLE& symbol_table) {
    os << "Node types (" << symbol_table.node_types.size() << "):\n";
    for (size_t type = 0; type < symbol_table.node_types.size(); ++type) {
        os << "  " << type << ' ' << symbol_table.node_types.values()[type] << '\n';
        // The port and parameter vectors are indexed by type id but may be shorter than
        // node_types, so each is checked on its own and its line left out when the type has no
        // entry.
        if (type < symbol_table.node_oports.size())
            print_port_list(os, "output ports", symbol_table.node_oports[type], symbol_table.oport_types);
        if (type < symbol_table.node_iports.size())
            print_port_list(os, "input ports", symbol_table.node_iports[type], symbol_table.iport_types);
        if (type < symbol_table.parameters.size()) {
            std::vector<std::string> parameters;
            for (const auto& entry : symbol_table.parameters[type]) parameters.push_back(entry.key);
            // Sorting keeps the listing independent of the hash table's iteration order.
            std::sort(parameters.begin(), parameters.end());
            os << "    parameters:";
            for (const std::string& name : parameters) os << ' ' << name;
            os << '\n';
        }
    }
    print_names(os, "Output port types", symbol_table.oport_types);
    print_names(os, "Input port types", symbol_table.iport_types);
}

void pretty_print(std::ostream& os, const NETLIST& netlist, const SYMBOL_TABLE& symbol_table) {
    os << "Nodes (" << netlist.nodes.size() << "):\n";
    for (NODE_ID node : netlist.nodes) {
        os << "  node " << node.value;
        if (node.value < netlist.types.size()) os << " (" << name_of(symbol_table.node_types, netlist.types[node.value]) << ')';
        os << '\n';
        // A node without graph data keeps its heading line and just lists no connections.
        if (node.value >= netlist.graph.node_data.size()) continue;
        for (const ITERM& sink : netlist.graph.node_data[node.value].fanout)
            os << "    -> node " << sink.node.value << ' ' << name_of(symbol_table.iport_types, sink.port.port_type) << '['
               << sink.port.index << "]\n";
    }
}

void pretty_echo(const STATE& state, const char* name) {
    // A null name becomes an empty string, since std::string must not be built from a null
    // pointer. The name "a" with three nodes records "a nodes=3".
    journal_record("FIT::pretty_echo", std::string(name ? name : "") + " nodes=" + std::to_string(state.netlist.nodes.size()));
}

}  // namespace FIT
