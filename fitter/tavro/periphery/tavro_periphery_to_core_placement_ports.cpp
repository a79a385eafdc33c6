// Port resolution: a periphery terminal's single port mapping gives a block port; the chip's
// stitched routing network leads from it to the outermost port; the dedicated path of port
// translation gives the far end, the transfer's destination.
#include "periphery/tavro_periphery_to_core_placement.h"

#include "ccl/ccl_ksym.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re.h"
#include "db/db_dbs.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dygr.h"
#include "frame/tavro_debug.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "periphery/tavro_port_translation.h"
#include "tavro_internal_error.h"

#include <list>
#include <string>

namespace {

constexpr int P2C_CORE_FABRIC = 2;
constexpr int NO_ROUTING_NODE = -1;

// The block port of a terminal with exactly one physical port mapping; -1 otherwise.
template <typename TERM>
int single_port_gid(FITCC_ENV* env, const U2B2_PORT_MAP_DB& port_maps, const DYGR_ROUTE_INFO& route_info,
                    const CDB_ATOM_NODE* atom, const TERM* term, BLC_PORT_TYPE port_type, bool verbose) {
    const auto mappings = port_maps.get(CDB_ATOM_LOGICAL_PORT(term), U2B2_PORT_MAP_TYPE_PHYSICAL);
    int count = 0;
    for (auto it = mappings.begin(); it != mappings.end(); ++it) ++count;
    // The names are built inside lambdas so that their cost arises only when a debug line is
    // printed.
    const auto port_name = [&] { return DBS_TRANSLATOR::get_debug_string_name(term->get_port_type()); };
    const auto type_name = [&] { return DBS_TRANSLATOR::get_debug_string_name(atom->get_atom_type()); };
    // With no mapping or several there is no single port to name, and -1 tells the caller so.
    // Later failures are internal errors, since a mapping that exists must lead to a port.
    if (count != 1) {
        if (tavro_debug_enabled(MSG_D_LEVEL_2))
            tavro_debug(P2C_TEXT::NOT_ONE_MAPPING, port_name(), int(atom->get_id()), atom->get_string_hpath(), type_name(), count);
        return -1;
    }
    const U2B2_PORT_MAP_STORE& mapping = *mappings.begin();
    if (static_cast<int>(mapping.instance_id) == DBCM_TREE::INVALID)
        tavro_internal_error(P2C_TEXT::INVALID_INSTANCE, P2C_TEXT::SOURCE, __LINE__);
    const char* icd_name = KSYM::from_value(mapping.port_name).cname();
    const unsigned block = TAVRO_PORT_TRANSLATION(env).get_place_block_gid(mapping.instance_id);
    DEV_GID gid = route_info.get_block_icd_port_gid(block, port_type, icd_name);
    // A port not found under the requested direction may be bidirectional, so it is looked up
    // again as such before giving up.
    if (gid == DEV_ILLEGAL_GLOBAL_ID) gid = route_info.get_block_icd_port_gid(block, BLC_PORT_TYPE_BIDIR, icd_name);
    if (gid == DEV_ILLEGAL_GLOBAL_ID) tavro_internal_error(P2C_TEXT::NO_PORT_GID, P2C_TEXT::SOURCE, __LINE__);
    if (verbose && tavro_debug_enabled(MSG_D_LEVEL_2))
        tavro_debug(P2C_TEXT::TERM_ICD, port_name(), int(atom->get_id()), atom->get_string_hpath(), type_name(), icd_name, gid);
    return static_cast<int>(gid);
}

// The stitched network of a chip routing: wire nodes joined outside the core routing fabric.
class STITCHED_NETWORK {
public:
    // Keeps references, so the routing and route info must outlive the object.
    STITCHED_NETWORK(const CDB_RE_ROUTING& routing, const DYGR_ROUTE_INFO& route_info)
        : m_routing(routing), m_route_info(route_info) {}

    int32_t element(int32_t node) const { return m_routing.nodes[node].value; }
    // Tests the sign of the stored 32-bit value: 0x80000005 is negative and holds a port, 5 does
    // not, and -1, with every bit set, is the exception that holds none.
    bool holds_port(int32_t node) const { return element(node) < 0 && element(node) != -1; }
    // Both ends are checked first, because the graph lookup needs two real gids.
    bool is_stitch(int32_t parent, int32_t child) const {
        return holds_port(parent) && holds_port(child) &&
               m_route_info.get_top_level_graph_from_edge(static_cast<DEV_GID>(element(parent)),
                                                          static_cast<DEV_GID>(element(child)),
                                                          DEV_ELEMENT_ENUM(0)) != P2C_CORE_FABRIC;
    }
    int32_t stitched_parent(int32_t node) const {
        const int32_t parent = m_routing.parent_node(node);
        return parent != NO_ROUTING_NODE && is_stitch(parent, node) ? parent : NO_ROUTING_NODE;
    }
    // The only stitched child; NO_ROUTING_NODE with `count` 0 or 2 (counting stops at 2).
    int32_t only_stitched_child(int32_t node, int& count) const {
        int32_t only = NO_ROUTING_NODE;
        count = 0;
        for (int32_t child = m_routing.first_child_node(node); child != NO_ROUTING_NODE && count < 2;
             child = m_routing.next_sibling_node(child)) {
            if (!is_stitch(node, child)) continue;
            only = child;
            ++count;
        }
        // The count decides, not the variable: after two stitched children, only holds the second
        // one.
        return count == 1 ? only : NO_ROUTING_NODE;
    }
    bool is_stitched(int32_t node) const {
        int count = 0;
        // The returned child is ignored on purpose. A node with two stitched children returns
        // none, yet its count of 2 still makes it part of the network.
        only_stitched_child(node, count);
        return holds_port(node) && (stitched_parent(node) != NO_ROUTING_NODE || count != 0);
    }

private:
    const CDB_RE_ROUTING& m_routing;
    const DYGR_ROUTE_INFO& m_route_info;
};

}  // namespace

int TAVRO_PERIPHERY_TO_CORE_PLACEMENT::get_single_oterm_port_gid(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm) const {
    return single_port_gid(m_env, *m_port_map_db, *m_route_info, atom, oterm, BLC_PORT_TYPE_OUTPUT, m_verbose);
}

int TAVRO_PERIPHERY_TO_CORE_PLACEMENT::get_single_iterm_port_gid(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* iterm) const {
    return single_port_gid(m_env, *m_port_map_db, *m_route_info, atom, iterm, BLC_PORT_TYPE_INPUT, m_verbose);
}

void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::build_stitched_port_map() {
    // The map is built once and holds node indexes of the routing as it was then; nodes added
    // later do not appear through this method.
    if (m_stitched_port_map_built) return;
    const CDB_RE_ROUTING& routing = *m_chip_db_entry->get_routing();
    const STITCHED_NETWORK network(routing, *m_route_info);
    for (int32_t node : cdb_re_routing_live_node_range(routing)) {
        if (!network.is_stitched(node)) continue;
        // The routing bit is set here and again on the result of get_most_top_level_port_gid, so
        // keys and returned gids have the same form.
        const unsigned gid = static_cast<unsigned>(network.element(node)) | DEV_GID_ROUTING_BIT;
        // If several live nodes carry the same gid, the last one visited wins.
        m_stitched_port_map[static_cast<int>(gid)] = node;
        if (m_verbose) tavro_debug(P2C_TEXT::ADDING_MAPPING, gid, node);
    }
    m_stitched_port_map_built = true;
}

// Walks the stitched network from a block port to its outermost port, down through children for
// p2c and up through parents for c2p. It yields -1 for an unresolved gid, a port outside the
// network, a branch on the way down, or a port with no stitched neighbour in that direction.
int TAVRO_PERIPHERY_TO_CORE_PLACEMENT::get_most_top_level_port_gid(int gid, bool p2c) {
    if (m_verbose) tavro_debug(P2C_TEXT::ENTERING_TOP_LEVEL, static_cast<unsigned>(gid));
    if (gid == -1) return -1;
    build_stitched_port_map();
    const auto found = m_stitched_port_map.find(gid);
    if (found == m_stitched_port_map.end()) {
        if (m_verbose) tavro_debug(P2C_TEXT::NO_STITCHED_MAPPING, static_cast<unsigned>(gid));
        return -1;
    }
    const STITCHED_NETWORK network(*m_chip_db_entry->get_routing(), *m_route_info);
    int32_t node = found->second;
    int32_t last = NO_ROUTING_NODE;
    if (p2c) {
        // For a chain A, B, C starting at A, the walk steps to B and C, finds no child and ends
        // with C. If B had two stitched children, the result would be -1 rather than B, as the
        // outermost port would be ambiguous.
        for (int count = 0;;) {
            const int32_t child = network.only_stitched_child(node, count);
            if (count == 0) break;
            if (count != 1) {
                if (m_verbose) tavro_debug(P2C_TEXT::MULTIPLE_CHILDREN, static_cast<unsigned>(gid));
                return -1;
            }
            node = last = child;
        }
    } else {
        // A node has one parent at most, so the upward walk needs no check for branches.
        for (int32_t parent = network.stitched_parent(node); parent != NO_ROUTING_NODE; parent = network.stitched_parent(node))
            node = last = parent;
    }
    // No step was taken, so the starting port is not returned as its own outermost port.
    if (last == NO_ROUTING_NODE) return -1;
    const unsigned result = static_cast<unsigned>(network.element(last)) | DEV_GID_ROUTING_BIT;
    if (m_verbose) tavro_debug(P2C_TEXT::RETURNING_GID, result, last);
    return static_cast<int>(result);
}

int TAVRO_PERIPHERY_TO_CORE_PLACEMENT::get_siso_end_node_id(unsigned gid, bool fanout) const {
    if (gid == DEV_ILLEGAL_GLOBAL_ID) return -1;
    const TAVRO_PORT_TRANSLATION translation(m_env);
    const std::list<unsigned> path = fanout ? translation.get_siso_fanout_path(gid) : translation.get_siso_fanin_path(gid);
    // The front of the list is taken as the far end for both directions, and an empty path gives
    // -1.
    return path.empty() ? -1 : m_route_info->get_node_id(0, path.front());
}
