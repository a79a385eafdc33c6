/*
 * Turns each chain of a forest of routing elements into nodes of a CDB routing, edited through a
 * modifier. For each root the walk finds the leaf, then takes the core register from
 * m_port_to_core_ff; whether the root is a key there decides which end of the chain is the
 * register. From that come a source node s and a sink-side node t, the chain's wires are stacked
 * above t, and t is finally moved under s. Ports already present in the routing are found through
 * m_stitched_port_map, so their nodes are reused. Both maps must be filled before publishing
 * starts.
 */
#include "periphery/tavro_periphery_to_core_placement.h"

#include "ccl/ccl_cfg_ini.h"
#include "cdb_atom_oterm_sys.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut.h"
#include "db/db_cdb_re_modifier.h"
#include "ddb/ddb_dygr.h"
#include "frame/tavro_debug.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "periphery/tavro_port_translation.h"
#include "tavro_internal_error.h"

namespace {

// This top bit is masked off before element numbers are compared or inserted, so 0x80000005 and 5
// count as the same wire.
constexpr uint32_t P2C_PUBLISH_GID_BIT = 0x80000000u;

}  // namespace

// Compares the low 31 bits only, and only after the node's value is known to be a wire; a source
// or sink node therefore never matches, whatever its number.
bool tavro_routing_is_wire_of(const CDB_RE_ROUTING& routing, int32_t node, int element) {
    const int32_t value = routing.nodes[node].value;
    return cdb_re_is_wire_element(value) &&
           (static_cast<uint32_t>(value) & ~P2C_PUBLISH_GID_BIT) == (static_cast<uint32_t>(element) & ~P2C_PUBLISH_GID_BIT);
}

bool tavro_p2c_is_periphery_atom(const CDB_ATOM_NODE* atom) {
    return CUT_ATOM_UTIL::must_be_in_periphery(atom) || CUT_ATOM_UTIL::is_periphery_ff(atom);
}

// The map is keyed by global id, so the element is converted first. A result of -1 means that no
// node exists yet and the caller has to insert one.
int32_t TAVRO_PERIPHERY_TO_CORE_PLACEMENT::stitched_node(int element) const {
    const auto found = m_stitched_port_map.find(static_cast<int>(m_route_info->get_global_id(0, static_cast<uint32_t>(element))));
    return found == m_stitched_port_map.end() ? -1 : found->second;
}

void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::publish_routing(const TAVRO_P2C_FOREST& forest, CDB_RE_ROUTING_MODIFIER& modifier, bool hard) {
    CDB_RE_ROUTING& routing = *modifier.get_routing();
    for (int32_t root = forest.first_root; root != -1; root = forest.nodes[root].next_sibling) {
        int32_t leaf = root;
        // Publishing needs a plain chain: a first child that differs from the last child means a
        // branch, which is an internal error.
        while (forest.nodes[leaf].first_child != -1) {
            if (forest.nodes[leaf].first_child != forest.nodes[leaf].last_child)
                tavro_internal_error(P2C_TEXT::NOT_A_CHAIN, P2C_TEXT::SOURCE, __LINE__);
            leaf = forest.nodes[leaf].first_child;
        }
        const int r = forest.nodes[root].value;
        const int e = forest.nodes[leaf].value;
        int32_t s = -1;
        int32_t t = -1;
        // A root that is a key of the map is the port, so the register is fed by this chain and
        // its D input is the sink. Otherwise the leaf is the port and the register's output is the
        // source.
        if (m_port_to_core_ff.contains(r)) {
            const CDB_ATOM_NODE* reg = m_port_to_core_ff.at(r);
            if (!reg) tavro_internal_error(P2C_TEXT::NO_FF_ATOM, P2C_TEXT::SOURCE, __LINE__);
            const CDB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_PORT_D);
            const CDB_ATOM_OTERM* source = data->get_source(CDB_TRAVERSE_HIERARCHY);
            s = stitched_node(r);
            if (s == -1) s = modifier.insert_source(source);
            // An existing sink that already has a parent is replaced by that parent, so the wires
            // below are compared with and stacked above what is already routed. A new sink is
            // inserted under s.
            t = routing.term_node(data, CDB_ATOM_LOGICAL_PORT(data));
            if (t == -1) {
                t = modifier.insert_sink(s, data);
            } else if (routing.parent_node(t) != -1) {
                t = routing.parent_node(t);
            }
            s = publish_port_path(modifier, reg, source, r, s, t);
        } else {
            // Inserting a null default makes an absent port and a port stored without a register
            // end in the same check on the next line.
            const CDB_ATOM_NODE* reg = m_port_to_core_ff.insert(e, nullptr).first->value;
            if (!reg) tavro_internal_error(P2C_TEXT::NO_FF_ATOM, P2C_TEXT::SOURCE, __LINE__);
            CDB_ATOM_OTERM* out = reg->get_output_term_by_type(DB_OPORT_REGOUT);
            s = modifier.insert_source(out);
            t = stitched_node(e);
            if (t == -1) t = modifier.insert_sink(s, *CDB_ATOM_FANOUT_ITERATOR<0>::first(out, CDB_TRAVERSE_HIERARCHY, false));
        }
        // The chain's wires from the leaf up, the root excluded; an element already in place is
        // passed by moving up.
        for (int32_t n = leaf; n != root; n = forest.nodes[n].parent) {
            // For a chain root, a, b the loop handles b first and then a, so b ends up next to the
            // sink and a above it. The root itself is handled after the loop.
            const int v = forest.nodes[n].value;
            if (tavro_routing_is_wire_of(routing, t, v)) {
                if (routing.parent_node(t) != -1) t = routing.parent_node(t);
            } else {
                t = modifier.insert_wire_as_parent(t, static_cast<uint32_t>(v) & ~P2C_PUBLISH_GID_BIT);
            }
        }
        // The root's wire is added only when s is not itself a wire and t does not already stand
        // on the root.
        if (!cdb_re_is_wire_element(routing.nodes[s].value) &&
            (static_cast<uint32_t>(routing.nodes[t].value) & ~P2C_PUBLISH_GID_BIT) != static_cast<uint32_t>(r))
            t = modifier.insert_wire_as_parent(t, static_cast<uint32_t>(r) & ~P2C_PUBLISH_GID_BIT);
        // The wires were built upward from t, so the joined piece still has to be hung under the
        // source; when both are the same node there is nothing to join.
        if (t != s) modifier.move_tree_under(t, s);
    }
    if (!cfg_is_on(P2C_TEXT::OPTION_MARK_HARD, hard)) {
        if (m_verbose) tavro_debug_text(P2C_TEXT::PUBLISH_SOFT);
        return;
    }
    if (m_verbose) tavro_debug_text(P2C_TEXT::PUBLISH_HARD);
    // Runs only with the option on. The element value of each chain's leaf goes into the chip-wide
    // set of constraint nodes marked as hard.
    auto& marked = m_chip_db_entry->get_crf_routing_constraint_nodes_explicitly_marked_as_hard();
    for (const int32_t leaf : forest.leaves()) marked.insert(forest.nodes[leaf].value);
}

// Lays the wires of the port translation path between source and destination and returns the node
// the chain must hang from. That is s unchanged when no port is found or when the topmost port is
// the destination itself.
int32_t TAVRO_PERIPHERY_TO_CORE_PLACEMENT::publish_port_path(CDB_RE_ROUTING_MODIFIER& modifier, const CDB_ATOM_NODE* reg,
                                                             const CDB_ATOM_OTERM* source, int destination, int32_t s, int32_t t) {
    const int port = get_single_oterm_port_gid(reg, source);
    int top = get_most_top_level_port_gid(port, true);
    if (top == -1) top = port;
    if (top == -1 || (static_cast<uint32_t>(top) & ~P2C_PUBLISH_GID_BIT) == static_cast<uint32_t>(destination)) return s;
    std::list<unsigned> path = TAVRO_PORT_TRANSLATION(m_env).get_siso_fanout_path(static_cast<unsigned>(top));
    path.reverse();
    const CDB_RE_ROUTING& routing = *modifier.get_routing();
    // t stays fixed while s advances to each inserted wire, so the returned s is the last one
    // laid. An element that s already stands on is skipped, not inserted twice.
    for (const unsigned k : path) {
        const uint32_t element = k & ~P2C_PUBLISH_GID_BIT;
        if (!tavro_routing_is_wire_of(routing, s, static_cast<int>(element))) s = modifier.insert_wire_as_parent(t, element);
    }
    return s;
}
