// The GraphML dump of a slack-allocation component: its timing nodes, its edges with their base
// slacks, deltas and locks.
#include "hold_repair/tavro_spar_slack_alloc.h"

#include "frame/tavro_file_streams.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <ostream>

namespace {

using ATTRIBUTES = std::vector<std::pair<std::string, std::string>>;

// Writes a component as GraphML text for inspection. Nodes and edges are first turned into rows of
// name and value pairs, and the names met are collected on the way; the key declarations are
// written from those names, then the graph from the rows. Every value is written as a string and
// escaped on output, so the row builders hold plain text. The component is only read.
std::string xml_escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Each input character is handled once and the output is not scanned again, so the ampersand
    // of an entity just written is not escaped a second time. Apostrophes pass unchanged, which is
    // enough because the attributes here are enclosed in double quotes.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

const char* truth(bool value) { return value ? "true" : "false"; }

const char* node_type(const TDB_NODE* node) {
    // The order decides: a keeper is reported as such even if it also has an iterm or oterm.
    if (node->is_keeper()) return "keeper";
    if (node->get_iterm()) return "iterm";
    return node->get_oterm() ? "oterm" : "internal";
}

const char* failing_kinds(const COMPONENT_EDGE& edge) {
    // Judged on the base slacks, not the current ones; zero counts as passing.
    const bool setup = edge.slack[SETUP] < 0, hold = edge.slack[HOLD] < 0;
    return setup && hold ? "both" : setup ? "setup" : hold ? "hold" : "none";
}

ATTRIBUTES node_attributes(int id, const TDB_NODE* node, const TDB_NETLIST* netlist) {
    std::string name;
    node->get_string_name(netlist, name, 0);
    return {{"id", std::to_string(id)}, {"node", std::move(name)}, {"type", node_type(node)}};
}

// An edge without an iterm is internal and gets no iterm entry, so rows can differ in length. With
// hold -40 and setup 120 the fail entry is "hold" and the label reads " H: -40 S: 120".
ATTRIBUTES edge_attributes(int id, const COMPONENT_EDGE& edge) {
    ATTRIBUTES attributes;
    if (edge.iterm) attributes.emplace_back("iterm", TAVRO_IR_UTILS::iterm_to_string(edge.iterm));
    const int hold = edge.slack[HOLD], setup = edge.slack[SETUP];
    attributes.insert(attributes.end(),
                      {{"id", std::to_string(id)},
                       {"internal", truth(edge.iterm == nullptr)},
                       {"filtered", truth(edge.filtered)},
                       {"hold", std::to_string(hold)},
                       {"setup", std::to_string(setup)},
                       {"delta_hold", std::to_string(edge.delta[HOLD])},
                       {"delta_setup", std::to_string(edge.delta[SETUP])},
                       {"hold_locked", truth(edge.locked[HOLD])},
                       {"setup_locked", truth(edge.locked[SETUP])},
                       {"fail", failing_kinds(edge)},
                       {"label", " H: " + std::to_string(hold) + " S: " + std::to_string(setup)}});
    return attributes;
}

// Attribute names in the order they are first met.
void note_names(const ATTRIBUTES& attributes, std::vector<std::string>& names) {
    // A name missing from the first row is still declared, only later: if the first edge is
    // internal, iterm comes after label. The linear search is cheap for so few names.
    for (const auto& [name, value] : attributes)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The prefix must be the one given to write_keys for the same owner, since each data element
// refers to its key by prefix and name. Nodes and edges both have an "id", and the prefixes keep
// those two keys apart.
void write_data(std::ostream& out, const char* prefix, const ATTRIBUTES& attributes) {
    for (const auto& [name, value] : attributes)
        out << "<data key=\"" << prefix << xml_escaped(name) << "\">" << xml_escaped(value) << "</data>\n";
}

void write_keys(std::ostream& out, const char* prefix, const char* owner, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string escaped = xml_escaped(name);
        out << "<key id=\"" << prefix << escaped << "\" for=\"" << owner << "\" attr.name=\"" << escaped
            << "\" attr.type=\"string\"/>\n";
    }
}

}  // namespace

// Goes over the graph twice, first to gather and then to write, so the graph must not change in
// between.
void write_component_graphml(std::ostream& out, const SLACK_COMPONENT& component, const TDB_NETLIST* netlist) {
    const COMPONENT_GRAPH& graph = component.graph;
    // The keys must precede the graph: the attributes are gathered first.
    std::vector<ATTRIBUTES> node_rows, edge_rows;
    std::vector<std::string> node_names, edge_names;
    for (int node : graph.node_ids()) {
        node_rows.push_back(node_attributes(node, graph.get_node_value(node), netlist));
        note_names(node_rows.back(), node_names);
    }
    for (int edge : graph.edge_ids()) {
        edge_rows.push_back(edge_attributes(edge, graph.get_edge_value(edge)));
        note_names(edge_rows.back(), edge_names);
    }

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n";
    write_keys(out, "n.", "node", node_names);
    write_keys(out, "e.", "edge", edge_names);
    out << "<graph edgedefault=\"directed\" parse.nodeids=\"canonical\" parse.edgeids=\"canonical\" "
           "parse.order=\"nodesfirst\">\n";
    for (int node : graph.node_ids()) {
        out << "<node id=\"" << node << "\">\n";
        // Rows were appended in iteration order but are read by id, so this needs node_ids() to
        // yield 0, 1, 2 and so on without gaps. The edge rows below rely on the same of
        // edge_ids().
        write_data(out, "n.", node_rows[static_cast<size_t>(node)]);
        out << "</node>\n";
    }
    for (int edge : graph.edge_ids()) {
        out << "<edge id=\"" << edge << "\" source=\"" << graph.get_edge_src(edge) << "\" target=\""
            << graph.get_edge_dst(edge) << "\">\n";
        write_data(out, "e.", edge_rows[static_cast<size_t>(edge)]);
        out << "</edge>\n";
    }
    out << "</graph>\n</graphml>\n";
}

// Truncation replaces an earlier dump of the same name, so a caller who wants to keep several
// needs distinct file names.
void TAVRO_SPAR_SLACK_ALLOC::dump_component(const SLACK_COMPONENT& component, const std::string& file_name) const {
    std::vorlig_ofstream stream;
    stream.open(file_name.c_str(), std::ios::out | std::ios::trunc, TAVRO_SHARE_ANY);
    write_component_graphml(stream, component, m_tdb_netlist);
}
