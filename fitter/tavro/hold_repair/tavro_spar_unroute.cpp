// Releasing the routing of one source tree for the route fix-up, sink by sink.
#include "cdb_re_routing_detail_sys.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "ddb/ddb_dygr.h"
#include "hold_repair/tavro_spar_preamble.h"
#include "postroute/tavro_routing_graph_view.h"

#include <vector>

namespace {

constexpr int32_t NONE = CDB_RE_NONE;
constexpr int32_t PLACEHOLDER = -1;
using NODE_FOREST = KGL::FOREST<int32_t, int32_t>;

// One walk per sink from the sink towards the source. A node is left once every child below it
// was walked; a removable node goes, its children moving to a placeholder in its place.
class SPAR_TREE_RELEASE {
public:
    SPAR_TREE_RELEASE(CDB_RE_ROUTING_MODIFIER& modifier, CDB_RE_ROUTING& routing, const DYGR_ROUTE_INFO& route_info,
                      const TAVRO_SPAR_ITERM_SET& protected_iterms)
        : m_modifier(modifier), m_routing(routing), m_view(&routing, &route_info, DYGR_GRAPH_TYPE_CRF),
          m_protected(protected_iterms) {}

    void release_towards(int32_t leaf) {
        if (!exists(leaf) || first_child(leaf) != NONE || m_routing.is_marked(leaf) || is_protected_sink(leaf)) return;
        m_tracked = leaf;
        const int32_t first_parent = parent(leaf);
        int32_t node = leaf;
        int32_t came_from = NONE;
        bool first_of_walk = true;
        while (is_ready(node, came_from)) {
            merge_at_routing_register(node);
            if (is_removable(node)) {
                if (first_of_walk) {
                    const int32_t up = parent(node);
                    erase(node);
                    if (up == NONE || first_child(up) != NONE) break;
                    node = up;  // childless now: the walk starts again there
                    came_from = NONE;
                    continue;
                }
                node = replace_by_placeholder(node);
            }
            first_of_walk = false;
            const int32_t up = parent(node);
            if (up == NONE) break;
            came_from = node;
            node = up;
        }
        drop_stranded_tracked_node(first_parent);
    }

private:
    const CDB_RE_NODE& record(int32_t node) const { return m_routing.nodes[node]; }
    int32_t element(int32_t node) const { return record(node).value; }
    int32_t parent(int32_t node) const { return record(node).parent; }
    int32_t first_child(int32_t node) const { return record(node).first_child; }
    bool exists(int32_t node) const { return !m_erased.contains(node) && !m_routing.is_free(node); }

    bool is_protected_sink(int32_t leaf) const {
        const int32_t port = element(leaf);
        if (!cdb_re_is_port_element(port) || m_routing.port_info[static_cast<size_t>(port)].kind != CDB_RE_PORT_KIND::INPUT) {
            return false;
        }
        return m_protected.contains(cdb_re_routing_input_port_of(m_routing, port));
    }

    // A node with several children is ready once the walks have come up from each of them.
    bool is_ready(int32_t node, int32_t came_from) {
        if (record(node).first_child == record(node).last_child) return true;
        if (came_from != NONE) m_visited.insert(came_from);
        for (int32_t child = record(node).last_child; child != NONE; child = record(child).prev_sibling) {
            if (!m_visited.contains(child)) return false;
        }
        return true;
    }

    // A wire right below a routing register (a marked output node) merges the net there.
    void merge_at_routing_register(int32_t node) {
        const int32_t up = parent(node);
        if (!cdb_re_is_wire_element(element(node)) || up == NONE || !m_routing.is_marked(up)) return;
        const CDB_ATOM_OTERM* output = cdb_re_routing_output_port_of(m_routing, element(up));
        const CDB_ATOM_ITERM* input = cdb_re_routing_input_port_of(m_routing, element(m_routing.map_marked_node(up)));
        m_modifier.merge_at_routing_register(input, output);
    }

    // The node's link from its parent and to each child lies in the core fabric (placeholder
    // children pass). A terminal hangs on its pin, not on a fabric edge, so its link passes too.
    // Routing registers stay, and a root keeps children it has nowhere to hand.
    bool is_removable(int32_t node) const {
        if (m_routing.is_marked(node)) return false;
        const int32_t up = parent(node);
        const bool linked = up == NONE || !cdb_re_is_wire_element(element(up)) ||
                            cdb_re_is_port_element(element(node)) || m_view.connects(element(up), element(node));
        if (!linked) return false;
        for (int32_t child = first_child(node); child != NONE; child = record(child).next_sibling) {
            if (element(child) != PLACEHOLDER && !m_view.connects(element(node), element(child))) return false;
        }
        return up != NONE || first_child(node) == NONE;
    }

    // The node's children move to a placeholder below its parent (the parent itself when it is
    // one), the node goes, and placeholders among the moved children merge into it.
    int32_t replace_by_placeholder(int32_t node) {
        int32_t placeholder = parent(node);
        if (element(placeholder) != PLACEHOLDER) {
            placeholder = m_modifier.insert_virtual_sink(placeholder);
            m_erased.erase(placeholder);  // the record of an erased node may come back
        }
        NODE_FOREST::adopt_children(m_routing.nodes, placeholder, node);
        erase(node);
        KTL_SMALL_VECTOR<int32_t> children;
        tavro_collect_sibling_chain(m_routing, children, first_child(placeholder), NONE);
        for (int32_t child : children) {
            if (element(child) != PLACEHOLDER) continue;
            NODE_FOREST::adopt_children(m_routing.nodes, placeholder, child);
            erase(child);
            if (child == m_tracked) m_tracked = placeholder;
        }
        return placeholder;
    }

    // The sink's node (or the placeholder it merged into) left childless under another parent
    // among siblings goes.
    void drop_stranded_tracked_node(int32_t first_parent) {
        if (!exists(m_tracked)) return;
        const int32_t up = parent(m_tracked);
        if (up == first_parent || up == NONE || first_child(m_tracked) != NONE) return;
        if (record(up).first_child != record(up).last_child) erase(m_tracked);
    }

    void erase(int32_t node) {
        m_modifier.erase(node);
        m_erased.insert(node);
    }

    CDB_RE_ROUTING_MODIFIER& m_modifier;
    CDB_RE_ROUTING& m_routing;
    const TAVRO_ROUTING_GRAPH_VIEW m_view;
    const TAVRO_SPAR_ITERM_SET& m_protected;
    KTL::DENSE_HASH_SET<int32_t> m_visited;
    KTL::DENSE_HASH_SET<int32_t> m_erased;
    int32_t m_tracked = NONE;
};

}  // namespace

void spar_preamble_unroute_tree(CDB_RE_ROUTING_MODIFIER& modifier, int32_t root, const DYGR_ROUTE_INFO& route_info,
                                CDB_CHIP_DB_ENTRY& chip, const TAVRO_SPAR_ITERM_SET& protected_iterms) {
    CDB_RE_ROUTING& routing = *chip.get_routing();
    if (routing.nodes[root].parent != NONE || cdb_re_is_wire_element(routing.nodes[root].value)) return;
    std::vector<int32_t> leaves;
    for (int32_t leaf : cdb_re_routing_leaves(routing, root)) leaves.push_back(leaf);
    SPAR_TREE_RELEASE release(modifier, routing, route_info, protected_iterms);
    for (int32_t leaf : leaves) release.release_towards(leaf);
}

bool tavro_path_to_root_has_wire(const CDB_RE_ROUTING& routing, int32_t start, int32_t stop,
                                 const TAVRO_SPAR_WIRE_SET& wires) {
    for (int32_t node = start; node != stop; node = routing.parent_node(node)) {
        const int32_t element = routing.nodes[node].value;
        if (cdb_re_is_wire_element(element) && wires.contains(static_cast<int32_t>(element & ~CDB_RE_WIRE_BIT))) {
            return true;
        }
    }
    return false;
}

void tavro_collect_sibling_chain(const CDB_RE_ROUTING& routing, KTL_SMALL_VECTOR<int32_t>& chain, int32_t first,
                                 int32_t end) {
    std::vector<int32_t> ids;
    for (int32_t node = first; node != end && node != NONE; node = routing.nodes[node].next_sibling) ids.push_back(node);
    chain.append_range(ids.data(), ids.data() + ids.size());
}
