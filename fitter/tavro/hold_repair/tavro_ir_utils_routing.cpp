// The routing predicates and route ids of TAVRO_IR_UTILS.
#include "hold_repair/tavro_ir_utils.h"

#include "cdb_atom_oterm_sys.h"
#include "cdb_re_routing_sys.h"
#include "comp/comp_kpr.h"
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dygr.h"
#include "frame/tavro_chain_walk.h"

namespace {

// The atoms outside the core fabric, whose connections the incremental router leaves alone.
bool is_outside_core_fabric(const CDB_ATOM_NODE* atom) {
    return atom->is_io_pad() || atom->is_io_ibuf() || atom->is_io_obuf() || atom->is_clkbuf() || atom->is_pll() ||
           atom->is_port() || atom->is_blackbox();
}

// An atom that sits on a routing element (a zipi register): location index below -1.
bool is_on_routing(const CDB_ATOM_NODE* atom) { return atom->get_location_index() < -1; }

// An unmodifiable (or partial-reconfiguration input wire-LUT) sink is re-routable only when its
// driver is modifiable and no partial-reconfiguration output wire LUT.
bool driver_rescues(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    if (driver == nullptr) return false;
    const CDB_ATOM_NODE* atom = driver->get_my_node();
    return atom->is_modifiable() && !KPR::WIRELUTS::is_pr_output_wirelut(atom);
}

// The atom of the first fan-out iterm of the atom's output terminal; null when it drives nothing.
CDB_ATOM_NODE* first_fanout_atom(const CDB_ATOM_NODE* atom) {
    const CDB_ATOM_NODE::OTERM_RANGE oterms = atom->oterms();
    if (oterms.empty()) return nullptr;
    const CDB_ATOM_OTERM::FANOUT_RANGE fanout = (*oterms.begin())->fanout(CDB_TRAVERSE_HIERARCHY);
    return fanout.empty() ? nullptr : (*fanout.begin())->get_my_node();
}

bool is_global_id_element(int32_t element) { return cdb_re_is_wire_element(element); }

}  // namespace

bool TAVRO_IR_UTILS::has_iterm_routing(CDB_ATOM_ITERM* iterm) const {
    if (iterm->is_global()) return false;
    if (is_on_routing(iterm->get_my_node())) return true;
    return m_routing->term_node(iterm, logical_port_of(iterm)) != CDB_RE_NONE;
}

bool TAVRO_IR_UTILS::is_iterm_reroutable(CDB_ATOM_ITERM* iterm) const {
    const CDB_ATOM_NODE* sink_atom = iterm->get_my_node();
    if (!sink_atom->is_modifiable() || KPR::WIRELUTS::is_pr_input_wirelut(sink_atom)) {
        if (!driver_rescues(iterm)) return false;
    }
    // Past the registers on routing to the atom the connection really feeds; registers on
    // routing that drive nothing, or only each other, leave nothing to re-route.
    const CDB_ATOM_NODE* fed = tavro_walk_chain(sink_atom, is_on_routing, first_fanout_atom);
    if (fed == nullptr || is_outside_core_fabric(fed)) return false;
    if (is_on_routing(sink_atom)) return true;

    const int32_t node = m_routing->iterm_node(iterm);
    if (node == CDB_RE_NONE) return false;  // no routing to change
    const int32_t parent = m_routing->parent_node(node);
    if (parent == CDB_RE_NONE) return true;
    const int32_t element = m_routing->nodes[parent].value;
    if (!is_global_id_element(element)) return false;
    const DEV_GID parent_gid = static_cast<DEV_GID>(element);
    // Re-routable unless every way into the parent element is a dedicated link.
    for (auto fanin = m_route_info->begin_fanin_gids(parent_gid); fanin != m_route_info->end_fanin_gids(parent_gid);
         ++fanin) {
        const DYGR_GRAPH_TYPE graph =
            m_route_info->get_top_level_graph_from_edge(*fanin, parent_gid, static_cast<DEV_ELEMENT_ENUM>(0));
        if (graph != DYGR_GRAPH_TYPE_DEDICATED) return true;
    }
    return false;
}

int32_t TAVRO_IR_UTILS::parent_route_node(CDB_ATOM_ITERM* iterm) const {
    const int32_t node = m_routing->term_node(iterm, logical_port_of(iterm));
    return node == CDB_RE_NONE ? CDB_RE_NONE : m_routing->parent_node(node);
}

int TAVRO_IR_UTILS::get_iterm_virtual_route_id(CDB_ATOM_ITERM* iterm) const {
    const int32_t parent = parent_route_node(iterm);
    if (parent == CDB_RE_NONE) return -1;
    const int32_t element = m_routing->nodes[parent].value;
    return is_global_id_element(element) ? element : -1;
}

int TAVRO_IR_UTILS::get_outer_virtual_route_id(CDB_ATOM_ITERM* iterm) const {
    int32_t outer = -1;
    for (int32_t node = parent_route_node(iterm); node != CDB_RE_NONE; node = m_routing->parent_node(node)) {
        const int32_t element = m_routing->nodes[node].value;
        if (!is_global_id_element(element)) break;
        outer = element;
    }
    return outer;
}
