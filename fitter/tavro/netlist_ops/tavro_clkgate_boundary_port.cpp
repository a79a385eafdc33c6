// The boundary port through which a moved clock-gate fanout inside a blackbox reaches its new
// gate, and the global virtual routing nodes erased before rewiring.
#include "db/db_cdb_re.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "netlist_ops/tavro_clkgate_fanout_run.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The blackbox's input terminals among the output terminal's fanouts (this netlist only), in
// fanout order; each with the port output that continues it inside, or null when it has none.
// The walk stops after the first entering terminal without an inner port ("bp_oterm", reported
// and passed on).
template <class VISIT>
void for_each_entering_port(CDB_ATOM_OTERM* oterm, const CDB_ATOM_NODE* blackbox, VISIT visit) {
    for (CDB_ATOM_ITERM* outer : oterm->fanout(CDB_TRAVERSE_THIS_NETLIST)) {
        if (outer->get_my_node() != blackbox) continue;
        CDB_ATOM_OTERM* inner = cdb_hier_get_equivalent_oterm(outer);
        if (!inner) {
            MSG_INTERNAL_ERROR::report("bp_oterm", TAVRO_MODULE_TAG, TAVRO_SOURCE_FILE, __LINE__);
            return;
        }
        if (!visit(inner)) return;
    }
}

}  // namespace

CDB_ATOM_NODE* TAVRO_CLKGATE_FANOUT_REWIRER::get_or_assign_boundary_port(RUN& run, CDB_ATOM_OTERM* gate_oterm,
                                                                         CDB_ATOM_ITERM* fanout) const {
    if (!fanout) TAVRO_INTERNAL_ERROR("iterm");
    const CDB_ATOM_NODE* node = fanout->get_my_node();
    if (!node) TAVRO_INTERNAL_ERROR("node");
    const CDB_ATOM_NETLIST* netlist = node->get_parent_netlist();
    if (!netlist) TAVRO_INTERNAL_ERROR("nnetlist");
    const CDB_ATOM_BLACKBOX* blackbox = netlist->get_parent_blackbox();
    if (!blackbox) TAVRO_INTERNAL_ERROR("dst_bbox");

    const TAVRO_CLKGATE_BOUNDARY_KEY key{gate_oterm->get_my_node()->get_id(), blackbox->get_id()};
    if (const auto cached = run.boundary_ports.find(key); cached != run.boundary_ports.end()) return cached->value;

    // The gate already enters the blackbox: the last port it feeds serves.
    CDB_ATOM_NODE* assigned_bp = nullptr;
    bool entered = false;
    for_each_entering_port(gate_oterm, blackbox, [&](CDB_ATOM_OTERM* inner) {
        entered = true;
        assigned_bp = inner->get_my_node();
        return true;
    });
    if (entered && !assigned_bp) TAVRO_INTERNAL_ERROR("assigned_bp");

    if (!entered) {
        // Re-purpose a port of the old source that nothing inside uses.
        CDB_ATOM_OTERM* old_oterm = fanout->get_source(CDB_TRAVERSE_HIERARCHY);
        if (!old_oterm) TAVRO_INTERNAL_ERROR("old_oterm");
        CDB_ATOM_OTERM* unused = nullptr;
        for_each_entering_port(old_oterm, blackbox, [&](CDB_ATOM_OTERM* inner) {
            if (!inner->fanout(CDB_TRAVERSE_THIS_NETLIST).empty()) return true;
            unused = inner;
            return false;
        });
        if (!unused) TAVRO_INTERNAL_ERROR("assigned_bp");
        CDB_ATOM_ITERM* bbox_iterm = cdb_hier_get_equivalent_iterm(unused);
        if (!bbox_iterm) TAVRO_INTERNAL_ERROR("bbox_iterm");
        run.design->break_connection_between_iterm_and_oterm(bbox_iterm, old_oterm);
        run.design->insert_fanout(gate_oterm, bbox_iterm);
        assigned_bp = unused->get_my_node();
    }
    run.boundary_ports.insert(key, assigned_bp);
    return assigned_bp;
}

std::vector<int32_t> TAVRO_CLKGATE_FANOUT_REWIRER::collect_global_virtual_nodes(const CDB_RE_ROUTING& routing,
                                                                                const DYGR_ROUTE_INFO& route_info,
                                                                                bool all) {
    auto is_collected_kind = [all](DEV_ELEMENT_ENUM kind) {
        if (kind == DEV_ELEMENT_SPINE) return true;
        const std::initializer_list<DEV_ELEMENT_ENUM> others = {DEV_ELEMENT_GCLK, DEV_ELEMENT_RCLK, DEV_ELEMENT_PCLK,
                                                                DEV_ELEMENT_ICLK};
        return all && std::find(others.begin(), others.end(), kind) != others.end();
    };
    std::vector<int32_t> collected;
    for (int32_t node : cdb_re_routing_live_node_range(routing)) {
        if (routing.nodes[node].value != CDB_RE_NONE) continue;
        const int32_t parent = routing.parent_node(node);
        if (parent == CDB_RE_NONE) continue;
        const int32_t element = routing.nodes[parent].value;
        if (element >= CDB_RE_NONE) continue;
        const DYGR_ROUTE_ELEMENT* route_element = route_info.get_route_element(static_cast<DEV_GID>(element));
        if (route_element && is_collected_kind(route_element->get_element_enum())) collected.push_back(node);
    }
    return collected;
}
