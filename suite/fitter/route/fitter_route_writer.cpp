/*
 * Merges routed paths into a routing's tree of nodes. Each step goes from a node to its child of
 * the next element, taking that child when it exists and appending it through the modifier when it
 * does not, so paths with the same beginning share nodes. Lookups read the routing directly while
 * changes go through the modifier, so both must concern the same routing.
 */
#include "fitter/route/fitter_route_writer.h"

#include "ddb/ddb_dygr_route_graph.h"

int32_t ROUTE_WRITER::source_node(const CDB_ATOM_OTERM* source) {
    // The terminal's first recorded node serves as the root; an entry with an empty list counts as
    // no node.
    auto entry = m_routing.term_table.find(source);
    if (entry != m_routing.term_table.end() && !entry->value.empty()) return entry->value.front();
    return m_modifier.insert_source(source);
}

int32_t ROUTE_WRITER::child_with(int32_t parent, int32_t element) const {
    for (int32_t c = m_routing.nodes[parent].first_child; c != CDB_RE_NONE; c = m_routing.nodes[c].next_sibling)
        if (m_routing.nodes[c].value == element) return c;
    return CDB_RE_NONE;
}

int32_t ROUTE_WRITER::child_for(int32_t parent, uint32_t node) {
    const int32_t existing = child_with(parent, cdb_re_wire_element(dygr_gid_of_node(node)));
    return existing != CDB_RE_NONE ? existing : m_modifier.append_child(parent, node);
}

void ROUTE_WRITER::end_in_sink(int32_t at, const CDB_ATOM_ITERM* sink) {
    // The sink's node is known by its port index as value, so writing a path again adds no second
    // end.
    auto port = m_routing.port_index_table.find(sink);
    if (port != m_routing.port_index_table.end() && child_with(at, port->value) != CDB_RE_NONE) return;
    m_modifier.insert_sink(at, sink);
}

void ROUTE_WRITER::write(const CDB_ATOM_OTERM* source, const std::vector<uint32_t>& path, const CDB_ATOM_ITERM* sink) {
    int32_t at = source_node(source);
    for (uint32_t node : path) at = child_for(at, node);
    end_in_sink(at, sink);
}

// A node once found or appended stays its parent's first child of its element (later children are
// appended after it), so the node remembered for a tree element is the one `write` would find.
void ROUTE_WRITER::write_net(const CDB_ATOM_OTERM* source, const std::vector<ROUTE_TREE_NODE>& tree,
                             const std::vector<ROUTE_WRITTEN_SINK>& sinks) {
    if (sinks.empty()) return;
    const CDB_RE_ROUTING_MODIFIER::HOLD hold(m_modifier);
    const int32_t root = source_node(source);
    std::vector<int32_t> written(tree.size(), CDB_RE_NONE);  // by tree index
    std::vector<int32_t> unwritten;                          // of a sink's chain, sink first
    for (const ROUTE_WRITTEN_SINK& sink : sinks) {
        unwritten.clear();
        int32_t known = sink.tree_index;
        // Climbs from the sink's tree element to one already written, or past the tree's root to a
        // negative parent. With chain 0, 1, 2, 3 and 1 written, it collects 3 and 2; the reverse
        // walk then puts 2 below 1 and 3 below 2.
        for (; known >= 0 && written[size_t(known)] == CDB_RE_NONE; known = tree[size_t(known)].parent) unwritten.push_back(known);
        int32_t at = known >= 0 ? written[size_t(known)] : root;
        for (auto t = unwritten.rbegin(); t != unwritten.rend(); ++t) at = written[size_t(*t)] = child_for(at, tree[size_t(*t)].node);
        for (uint32_t node : sink.tail) at = child_for(at, node);
        end_in_sink(at, sink.sink);
    }
}

void ROUTE_WRITER::erase_sink(const CDB_ATOM_ITERM* sink) {
    auto entry = m_routing.term_table.find(sink);
    if (entry == m_routing.term_table.end()) return;
    // A copy, since erasing a leaf may change the list being walked.
    const std::vector<int32_t> leaves(entry->value.begin(), entry->value.end());
    for (int32_t leaf : leaves) {
        if (m_routing.nodes[leaf].first_child != CDB_RE_NONE) continue;  // a register's output hangs below it
        m_modifier.erase_leaf(leaf);
    }
}
