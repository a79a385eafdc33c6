#include "fitter/route/fitter_route_writer.h"

#include "ddb/ddb_dygr_route_graph.h"

int32_t ROUTE_WRITER::source_node(const CDB_ATOM_OTERM* source) {
    auto entry = m_routing.term_table.find(source);
    if (entry != m_routing.term_table.end() && !entry->value.empty()) return entry->value.front();
    return m_modifier.insert_source(source);
}

int32_t ROUTE_WRITER::child_with(int32_t parent, int32_t element) const {
    for (int32_t c = m_routing.nodes[parent].first_child; c != CDB_RE_NONE; c = m_routing.nodes[c].next_sibling)
        if (m_routing.nodes[c].value == element) return c;
    return CDB_RE_NONE;
}

void ROUTE_WRITER::write(const CDB_ATOM_OTERM* source, const std::vector<uint32_t>& path, const CDB_ATOM_ITERM* sink) {
    int32_t at = source_node(source);
    for (uint32_t node : path) {
        const int32_t existing = child_with(at, cdb_re_wire_element(dygr_gid_of_node(node)));
        at = existing != CDB_RE_NONE ? existing : m_modifier.append_child(at, node);
    }
    auto port = m_routing.port_index_table.find(sink);
    if (port != m_routing.port_index_table.end() && child_with(at, port->value) != CDB_RE_NONE) return;
    m_modifier.insert_sink(at, sink);
}

void ROUTE_WRITER::erase_sink(const CDB_ATOM_ITERM* sink) {
    auto entry = m_routing.term_table.find(sink);
    if (entry == m_routing.term_table.end()) return;
    const std::vector<int32_t> leaves(entry->value.begin(), entry->value.end());
    for (int32_t leaf : leaves) {
        if (m_routing.nodes[leaf].first_child != CDB_RE_NONE) continue;  // a register's output hangs below it
        m_modifier.erase_leaf(leaf);
    }
}
