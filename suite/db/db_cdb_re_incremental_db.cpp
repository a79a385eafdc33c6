/*
 * Reports what a change did to marked nets by comparing two walks of each net's tree: one made
 * when the output terminal is marked, one made in perform_diff. Marks must therefore come before
 * the edits. Nodes are matched by element word, not by id, since a freed id can be given to
 * another node. The first records are kept, so a second diff compares them with the routing of
 * that moment.
 */
#include "db/db_cdb_re_incremental_db.h"

#include <algorithm>
#include <set>

// The walk follows raw child links, so it runs on through a marked register pair into the tree
// below. A terminal without nodes gives an empty list.
std::vector<CDB_RE_ROUTING_INCREMENTAL_DB::NODE_RECORD> CDB_RE_ROUTING_INCREMENTAL_DB::net_nodes(
    const CDB_ATOM_OTERM* oterm) const {
    std::vector<NODE_RECORD> records;
    auto entry = m_routing->term_table.find(oterm);
    if (entry == m_routing->term_table.end()) return records;
    std::vector<int32_t> pending(entry->value.begin(), entry->value.end());
    while (!pending.empty()) {
        const int32_t node = pending.back();
        pending.pop_back();
        records.push_back({node, m_routing->nodes[node].value});
        for (int32_t c = m_routing->nodes[node].first_child; c != CDB_RE_NONE; c = m_routing->nodes[c].next_sibling) {
            pending.push_back(c);
        }
    }
    return records;
}

void CDB_RE_ROUTING_INCREMENTAL_DB::mark(const CDB_ATOM_OTERM* oterm, bool replaced) {
    const bool known = std::any_of(m_nets.begin(), m_nets.end(), [oterm](const NET_RECORD& net) { return net.oterm == oterm; });
    if (!known) m_nets.push_back({oterm, net_nodes(oterm), replaced});
}

void CDB_RE_ROUTING_INCREMENTAL_DB::mark_oterm_with_changing_routing(const CDB_ATOM_OTERM* oterm) { mark(oterm, false); }

void CDB_RE_ROUTING_INCREMENTAL_DB::mark_oterm_with_replaced_routing(const CDB_ATOM_OTERM* oterm) { mark(oterm, true); }

// A torn-up terminal can still be looked up here: erasing a node frees its record but leaves its
// port-table entry.
CDB_RE_ROUTING_DIFF_DETAIL CDB_RE_ROUTING_INCREMENTAL_DB::detail_of(const NODE_RECORD& node, bool added) const {
    CDB_RE_ROUTING_DIFF_DETAIL detail;
    detail.route_id = node.id;
    detail.element = node.element;
    detail.added = added;
    if (cdb_re_is_port_element(node.element)) {
        const CDB_RE_PORT& port = m_routing->ports[static_cast<size_t>(node.element)];
        detail.port = {port.atom_id, port.port, port.literal};
    } else if (cdb_re_is_wire_element(node.element)) {
        detail.gid = static_cast<uint32_t>(node.element);
    }
    return detail;
}

void CDB_RE_ROUTING_INCREMENTAL_DB::perform_diff() {
    m_torn_up.clear();
    m_new.clear();
    m_detail.clear();
    for (const NET_RECORD& net : m_nets) {
        const std::vector<NODE_RECORD> now = net_nodes(net.oterm);
        // Sets drop the count: a wire held by two nodes before and one now is not reported. For a
        // replaced net both stay empty, so no node is skipped below.
        std::set<int32_t> before_elements, now_elements;
        if (!net.replaced) {
            for (const NODE_RECORD& node : net.nodes) before_elements.insert(node.element);
            for (const NODE_RECORD& node : now) now_elements.insert(node.element);
        }
        for (const NODE_RECORD& node : net.nodes) {
            if (now_elements.count(node.element) != 0) continue;
            m_torn_up.push_back(node.id);
            m_detail.push_back(detail_of(node, false));
        }
        for (const NODE_RECORD& node : now) {
            if (before_elements.count(node.element) != 0) continue;
            m_new.push_back(node.id);
            m_detail.push_back(detail_of(node, true));
        }
    }
    m_performed = true;
}
