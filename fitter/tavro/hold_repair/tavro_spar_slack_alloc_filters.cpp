// Re-route decisions of a component's arcs: forcing an arc with its dependants to be re-routed,
// and the filters that take arcs out of the re-route when that is safe.
#include "hold_repair/tavro_spar_slack_alloc.h"

#include "db/db_cut.h"
#include "ddb/ddb_dygr_place.h"
#include "frame/tavro_module_load.h"
#include "hold_repair/tavro_spar_slack_alloc_debug.h"
#include "hold_repair/tavro_spar_slack_alloc_texts.h"

#include <cstdlib>

namespace {

// Decides which arcs of a component leave the re-route. An undecided arc is either forced into it
// by mark_reroute or taken out by filter_arc, and neither turns one decision into the other. The
// component passes pick candidates by slack, history or placement and hand them to filter_arc,
// which widens a candidate to a group in m_reroute_forest, checks the group and settles it whole.
// Decisions live in the ARC_INFO records; filtered arcs also flag their component edge, and
// coverage is then recomputed, so what one call filters limits what later calls may filter.
CDB_ATOM_NODE* driver_atom(const CDB_ATOM_ITERM* iterm) {
    CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    return source ? source->get_my_node() : nullptr;
}

// The atom that drives a root arc; through a bypassed register to the driver of its data input.
CDB_ATOM_NODE* root_driver(const CDB_ATOM_ITERM* iterm) {
    CDB_ATOM_NODE* driver = driver_atom(iterm);
    // Only a bypassed register is looked through, and only one deep: the driver found behind it is
    // returned even if it is a bypassed register too.
    if (!driver || !driver->is_ff() || !CUT_ZIPI_UTIL::is_ff_bypassed(driver)) return driver;
    const CDB_ATOM_ITERM* data_in = driver->get_input_term_by_type(DB_PORT_D, 0);
    if (!data_in) {
        slack_alloc_debug_with(SLACK_ALLOC_TEXT::NO_DATA_IN, [&] { return std::tuple(driver->get_string_hpath()); });
        return driver;
    }
    CDB_ATOM_NODE* beyond = driver_atom(data_in);
    if (!beyond)
        slack_alloc_debug_with(SLACK_ALLOC_TEXT::NO_DATA_IN_SOURCE,
                               [&] { return std::tuple(driver->get_string_hpath()); });
    // With no source behind the data input the register itself stands as the driver, so null comes
    // back only when the arc has no source at all.
    return beyond ? beyond : driver;
}

bool fails_any(const COMPONENT_EDGE& edge) { return fails(edge, HOLD) || fails(edge, SETUP); }

}  // namespace

// Follows one link of a same-TLP ring, turning a forest index into the record of the arc stored
// there. Callers stop when the index returns to the node they started from, so a leaf alone on its
// ring must link to itself.
ARC_INFO* TAVRO_SPAR_SLACK_ALLOC::next_on_ring(int next_index, const char* missing_record) const {
    if (next_index == KGL::INVALID_ID) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_RING_ID);
    ARC_INFO* next_arc = find_arc_info(m_reroute_forest->nodes[next_index].value);
    if (!next_arc) SLACK_ALLOC_FAIL(missing_record);
    return next_arc;
}

// Spreads REROUTE from the arc to the rest of its ring when it is a leaf, then up through its
// ancestors. A null iterm is ignored; an arc already filtered is an error, so forcing has to come
// before filtering can reach the arc.
void TAVRO_SPAR_SLACK_ALLOC::mark_reroute(CDB_ATOM_ITERM* iterm) {
    if (!iterm) return;
    ARC_INFO* this_arc = find_arc_info(iterm);
    if (!this_arc) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_THIS_ARC);
    if (this_arc->filter_state == ARC_INFO::NO_REROUTE) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_THIS_ARC_STATE);
    if (this_arc->filter_state == ARC_INFO::REROUTE) return;
    this_arc->filter_state = ARC_INFO::REROUTE;

    const auto& nodes = m_reroute_forest->nodes;
    // The ring is followed from a leaf only; forcing a node with children leaves its descendants
    // as they are.
    if (nodes[this_arc->node_id].first_child == -1) {
        for (int index = this_arc->next_same_tlp_node; index != this_arc->node_id;) {
            ARC_INFO* next_arc = next_on_ring(index, SLACK_ALLOC_TEXT::IE_NEXT_ARC);
            if (next_arc->filter_state == ARC_INFO::NO_REROUTE) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_NEXT_ARC_STATE);
            next_arc->filter_state = ARC_INFO::REROUTE;
            index = next_arc->next_same_tlp_node;
        }
    }
    for (int parent = nodes[this_arc->node_id].parent; parent != -1; parent = nodes[parent].parent) {
        ARC_INFO* parent_arc = find_arc_info(nodes[parent].value);
        if (!parent_arc) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_PARENT_ARC);
        if (parent_arc->filter_state == ARC_INFO::NO_REROUTE) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_PARENT_ARC_STATE);
        // The climb stops at the first marked ancestor, because marking that one already carried
        // on towards the root.
        if (parent_arc->filter_state == ARC_INFO::REROUTE) break;
        parent_arc->filter_state = ARC_INFO::REROUTE;
    }
}

// Tries to take the edge's arc out of the re-route with all that must share its decision, and
// returns whether the arc is filtered. The checks come before the first write, so a false result
// leaves states and flags as they were. The edge must carry an iterm with a record, and the
// covered flags of both kinds must be up to date.
bool TAVRO_SPAR_SLACK_ALLOC::filter_arc(SLACK_COMPONENT& component, int edge_id) {
    COMPONENT_GRAPH& graph = component.graph;
    ARC_INFO* this_arc = find_arc_info(graph.get_edge_value(edge_id).iterm);
    if (!this_arc) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_THIS_ARC);
    if (this_arc->filter_state == ARC_INFO::NO_REROUTE) return true;
    if (this_arc->filter_state == ARC_INFO::REROUTE) return false;
    const auto& nodes = m_reroute_forest->nodes;
    const int n = this_arc->node_id;

    // The group: a leaf's same-TLP ring, or the node's subtree.
    KTL::DENSE_HASH_SET<int> group;
    group.insert(n);
    if (nodes[n].first_child == -1) {
        for (int index = this_arc->next_same_tlp_node; index != n;) {
            group.insert(index);
            index = next_on_ring(index, SLACK_ALLOC_TEXT::IE_NEXT_ARC)->next_same_tlp_node;
        }
    } else {
        // Walks the subtree without a stack: down to the first child, or from a leaf up until a
        // node has a next sibling. Coming back to n ends the walk, so n's own siblings stay out of
        // the group.
        for (int node = nodes[n].first_child; node != -1;) {
            group.insert(node);
            if (nodes[node].first_child != -1) {
                node = nodes[node].first_child;
                continue;
            }
            while (node != n && nodes[node].next_sibling == -1) node = nodes[node].parent;
            node = node == n ? -1 : nodes[node].next_sibling;
        }
    }

    // Ancestors join while all their other children are filtered.
    for (int h = nodes[n].parent; h != -1; h = nodes[h].parent) {
        const ARC_INFO* parent_arc = find_arc_info(nodes[h].value);
        if (!parent_arc) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_PARENT_ARC);
        if (parent_arc->filter_state == ARC_INFO::REROUTE) break;
        // A filtered parent above an undecided child breaks the rule that a parent joins only once
        // its other children are filtered or in the group.
        if (parent_arc->filter_state == ARC_INFO::NO_REROUTE) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_PARENT_UNDECIDED);
        bool open_child = false;
        for (int child = nodes[h].first_child; child != -1 && !open_child; child = nodes[child].next_sibling) {
            if (group.contains(child)) continue;
            const ARC_INFO* child_arc = find_arc_info(nodes[child].value);
            if (!child_arc) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_CHILD_ARC);
            if (child_arc->filter_state == ARC_INFO::REROUTE) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_CHILD_ARC_STATE);
            // Take a parent with children A and B, where A is the candidate: if B is already
            // filtered the parent joins, but if B is undecided and outside the group the climb
            // ends.
            open_child = child_arc->filter_state == ARC_INFO::UNDECIDED;
        }
        if (open_child) break;
        // Once inserted, h counts as a group member when the children of its own parent are
        // checked in the next round.
        group.insert(h);
    }

    // Check: no member re-routed or essential; the driver of the last failing root.
    const CDB_ATOM_NODE* driver = nullptr;
    for (int member : group) {
        CDB_ATOM_ITERM* iterm = nodes[member].value;
        const ARC_INFO* arc = find_arc_info(iterm);
        if (!arc) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_FILTER_ARC);
        if (arc->filter_state == ARC_INFO::REROUTE) return false;
        if (arc->filter_state == ARC_INFO::NO_REROUTE) continue;
        if (arc->filter_state != ARC_INFO::UNDECIDED) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_FILTER_ARC_STATE);
        const int e = component.find_arc_edge(iterm);
        // An arc without an edge in this component has no slack to test, yet it still takes the
        // group's decision below.
        if (e == KGL::INVALID_ID) continue;
        const COMPONENT_EDGE& edge = graph.get_edge_value(e);
        // A failing edge that is not covered has no re-routable failing edge upstream or
        // downstream to repair it, so filtering it would leave the failure standing. One such
        // edge, of either kind, refuses the whole group.
        for (SLACK_KIND kind : SLACK_KINDS_HOLD_FIRST)
            if (fails(edge, kind) && !edge.covered[kind]) return false;
        if (nodes[member].parent == -1 && fails_any(edge)) driver = root_driver(iterm);
    }

    // Loop test: a failing leaf that feeds the very atom driving the group.
    if (driver && !driver->is_ff()) {
        for (int member : group) {
            if (nodes[member].first_child != -1) continue;
            CDB_ATOM_ITERM* iterm = nodes[member].value;
            const int e = component.find_arc_edge(iterm);
            if (e == KGL::INVALID_ID || !fails_any(graph.get_edge_value(e))) continue;
            const CDB_ATOM_NODE* own = iterm->get_my_node();
            if (!own->is_ff() && own == driver) return false;
        }
    }

    // The group is settled as one; members filtered earlier simply get the same values again.
    for (int member : group) {
        CDB_ATOM_ITERM* iterm = nodes[member].value;
        ARC_INFO* arc = find_arc_info(iterm);
        if (!arc) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_FILTER_ARC);
        arc->filter_state = ARC_INFO::NO_REROUTE;
        const int e = component.find_arc_edge(iterm);
        if (e != KGL::INVALID_ID) graph.get_edge_value(e).filtered = true;
        slack_alloc_debug(SLACK_ALLOC_TEXT::FILTERED_EDGE, e);
    }
    // Both kinds are refreshed because the next call's essential test reads the covered flags of
    // hold and setup alike.
    for (SLACK_KIND kind : SLACK_KINDS_HOLD_FIRST) update_coverage(component, kind);
    return true;
}

// Offers filter_arc the arcs that fail setup but not hold on their base slacks and that the
// previous iteration left alone: no past record, an IGNORE goal or a NO_REROUTE decision.
void TAVRO_SPAR_SLACK_ALLOC::filter_untouched_last_iteration(SLACK_COMPONENT& component) {
    for (int e : component.graph.edge_ids()) {
        const COMPONENT_EDGE& edge = component.graph.get_edge_value(e);
        if (!edge.iterm || edge.slack[SETUP] >= 0 || edge.slack[HOLD] < 0) continue;
        const ARC_INFO* past = m_past_arc_info_fn(edge.iterm, m_iteration - 1);
        if (past && past->goal != ARC_GOAL::IGNORE && past->filter_state != ARC_INFO::NO_REROUTE) continue;
        // The answer is also true for an arc filtered earlier within another arc's group, so the
        // text can appear for such an arc too.
        if (filter_arc(component, e))
            slack_alloc_debug_with(SLACK_ALLOC_TEXT::FILTERED_UNTOUCHED,
                                   [&] { return std::tuple(TAVRO_IR_UTILS::iterm_to_string(edge.iterm)); });
    }
}

// Offers arcs whose current setup and hold slacks add up to less than the threshold. With a
// threshold of 0, setup -300 and hold 100 give -200 and the arc is offered; setup -50 and hold 80
// give 30 and it is passed over.
void TAVRO_SPAR_SLACK_ALLOC::filter_dual_critical(SLACK_COMPONENT& component) {
    slack_alloc_debug(SLACK_ALLOC_TEXT::FILTERING_DUAL_CRITICAL);
    const int threshold = tavro_slack_alloc_options().dual_critical_slack_threshold;
    for (int e : component.graph.edge_ids()) {
        const COMPONENT_EDGE& edge = component.graph.get_edge_value(e);
        if (!edge.iterm) continue;
        if (edge.slack[SETUP] == INT_MAX || edge.slack[HOLD] == INT_MAX) return;
        // Widening one operand makes the whole sum 64-bit, since two large slacks could overflow
        // an int.
        if (int64_t{edge.cur_slack[SETUP]} + edge.cur_slack[HOLD] >= threshold) continue;
        if (filter_arc(component, e))
            slack_alloc_debug_with(SLACK_ALLOC_TEXT::FILTERED_DUAL_CRITICAL, [&] {
                return std::tuple(TAVRO_IR_UTILS::iterm_to_string(edge.iterm), edge.cur_slack[SETUP],
                                  edge.cur_slack[HOLD]);
            });
    }
}

// Where an edge and its forest parent both fail the given kind, offers the parent, not the edge.
// The parent has a child, so filter_arc takes its whole subtree, this edge included: both are
// filtered or neither is.
void TAVRO_SPAR_SLACK_ALLOC::filter_bridge_zipis(SLACK_COMPONENT& component, SLACK_KIND kind) {
    slack_alloc_debug(SLACK_ALLOC_TEXT::FILTERING_BRIDGE);
    for (int e : component.graph.edge_ids()) {
        const COMPONENT_EDGE& edge = component.graph.get_edge_value(e);
        if (!edge.iterm || !fails(edge, kind)) continue;
        const ARC_INFO* arc = find_arc_info(edge.iterm);
        if (!arc) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_WRITE_BACK_ARC);
        const int parent = m_reroute_forest->nodes[arc->node_id].parent;
        if (parent == -1) continue;
        const int parent_edge_id = component.find_arc_edge(m_reroute_forest->nodes[parent].value);
        if (parent_edge_id == KGL::INVALID_ID) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_PARENT_EDGE);
        if (fails(component.graph.get_edge_value(parent_edge_id), kind) && filter_arc(component, parent_edge_id))
            slack_alloc_debug_with(SLACK_ALLOC_TEXT::FILTERED_BRIDGE,
                                   [&] { return std::tuple(TAVRO_IR_UTILS::iterm_to_string(edge.iterm)); });
    }
}

// Offers arcs that stand alone in the forest and whose source and destination blocks share a y and
// lie at most 1 apart in x. On one row, x 12 to 13 is offered and 12 to 14 is not.
void TAVRO_SPAR_SLACK_ALLOC::filter_delay_chasm(SLACK_COMPONENT& component) {
    slack_alloc_debug(SLACK_ALLOC_TEXT::FILTERING_CHASM);
    const auto& nodes = m_reroute_forest->nodes;
    for (int e : component.graph.edge_ids()) {
        const COMPONENT_EDGE& edge = component.graph.get_edge_value(e);
        if (!edge.iterm) continue;
        // This is the direct driver, not root_driver's answer, so a bypassed register counts with
        // its own location.
        const CDB_ATOM_NODE* driver = driver_atom(edge.iterm);
        const ARC_INFO* arc = find_arc_info(edge.iterm);
        if (!arc) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_WRITE_BACK_ARC);
        const auto& node = nodes[arc->node_id];
        // With neither parent nor children, the group that filter_arc builds is just the arc's
        // ring.
        if (node.first_child != -1 || node.parent != -1 || !driver) continue;
        const auto src_gid = static_cast<DEV_GID>(driver->get_location_index());
        const auto dest_gid = static_cast<DEV_GID>(edge.iterm->get_my_node()->get_location_index());
        if (!m_place_info->has_place_block(src_gid)) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_SRC_BLOCK);
        if (!m_place_info->has_place_block(dest_gid)) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_DEST_BLOCK);
        const DYGR_PLACE_BLOCK* src_place_blk = m_place_info->get_place_block(src_gid);
        const DYGR_PLACE_BLOCK* dest_place_blk = m_place_info->get_place_block(dest_gid);
        if (!src_place_blk) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_SRC_BLOCK_NULL);
        if (!dest_place_blk) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_DEST_BLOCK_NULL);
        if (src_place_blk->get_y() != dest_place_blk->get_y()) continue;
        const int dx = std::abs(src_place_blk->get_x() - dest_place_blk->get_x());
        if (dx <= 1 && filter_arc(component, e))
            slack_alloc_debug_with(SLACK_ALLOC_TEXT::FILTERED_CHASM, [&] {
                return std::tuple(TAVRO_IR_UTILS::iterm_to_string(edge.iterm), dx, "false", arc->setup_slack);
            });
    }
}
