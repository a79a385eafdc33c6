/*
 * Shares out setup and hold slack among connections that depend on each other, so that each arc
 * ends up with a slack target of its own. For each live node of the reroute forest whose arc is
 * not yet covered, run() builds a component graph, processes it and writes the outcome back before
 * the next one reuses the same storage. Processing propagates slacks, filters arcs out and then
 * splits what is left, leaving a delay change in each edge's delta. The arc table is both input
 * and output: edges are filled from its records, and write_back replaces their slacks or marks the
 * arcs as ignored.
 */
#include "hold_repair/tavro_spar_slack_alloc.h"

#include "ccl/ccl_gen.h"
#include "frame/tavro_debug.h"
#include "hold_repair/tavro_spar_slack_alloc_debug.h"
#include "hold_repair/tavro_spar_slack_alloc_texts.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "tsm/tsm_tdb.h"

namespace {

// -INT_MAX is a second spelling of "no slack": inside a component both read INT_MAX, so that no
// sentinel takes part in the arithmetic of the split.
int component_slack(int slack) { return slack == -INT_MAX ? INT_MAX : slack; }

// Records in the arc table can hold either sentinel, so both are tested here; inside a component
// only INT_MAX remains.
bool is_known_slack(int slack) { return slack != INT_MAX && slack != -INT_MAX; }

}  // namespace

// Sets slacks but no iterm; write_back passes over edges that have none.
COMPONENT_EDGE COMPONENT_EDGE::plain(std::pair<int, int> hold_setup) {
    COMPONENT_EDGE edge;
    edge.set_slacks(hold_setup);
    return edge;
}

// The pair is hold first, setup second. The current slack starts out equal to the original one.
void COMPONENT_EDGE::set_slacks(std::pair<int, int> hold_setup) {
    slack[HOLD] = cur_slack[HOLD] = component_slack(hold_setup.first);
    slack[SETUP] = cur_slack[SETUP] = component_slack(hold_setup.second);
}

int SLACK_COMPONENT::find_arc_edge(CDB_ATOM_ITERM* iterm) const {
    auto found = arc_edges.find(iterm);
    return found == arc_edges.end() ? KGL::INVALID_ID : found->value;
}

// ir_utils may be null, in which case write_back leaves the normalised setup slack as it was.
TAVRO_SPAR_SLACK_ALLOC::TAVRO_SPAR_SLACK_ALLOC(TDB_NETLIST* tdb_netlist, DYGR_PLACE_INFO* place_info,
                                               ARC_TABLE* arc_infos, REROUTE_FOREST* reroute_forest,
                                               EDGE_SLACK_FN edge_slack_fn, PAST_ARC_INFO_FN past_arc_info_fn,
                                               float delay_ratio, TAVRO_IR_UTILS* ir_utils)
    : m_arc_infos(arc_infos),
      m_reroute_forest(reroute_forest),
      m_tdb_netlist(tdb_netlist),
      m_delay_ratio(delay_ratio),
      m_place_info(place_info),
      m_edge_slack_fn(std::move(edge_slack_fn)),
      m_past_arc_info_fn(std::move(past_arc_info_fn)),
      m_ir_utils(ir_utils) {}

void TAVRO_SPAR_SLACK_ALLOC::run(int iteration) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, SLACK_ALLOC_TEXT::PROFILE_BIN, BIN_LEVEL);
    m_iteration = iteration;
    ARC_SET covered_arcs;
    SLACK_COMPONENT component;  // each component is built into the storage of the one before
    for (int node : m_reroute_forest->live_nodes()) {
        CDB_ATOM_ITERM* iterm = m_reroute_forest->nodes[node].value;
        // A component can take in several arcs, so an arc covered by an earlier one must not start
        // another.
        if (covered_arcs.contains(iterm)) continue;
        build_component(iterm, covered_arcs, component);
        process_component(component);
        write_back(component);
    }
}

// Turns the delay change of each arc edge into the arc's new slack. An arc edge whose iterm has no
// record is an internal error.
void TAVRO_SPAR_SLACK_ALLOC::write_back(const SLACK_COMPONENT& component) {
    for (int edge_id : component.graph.edge_ids()) {
        const COMPONENT_EDGE& edge = component.graph.get_edge_value(edge_id);
        if (!edge.iterm) continue;
        ARC_INFO* arc = find_arc_info(edge.iterm);
        if (!arc) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_WRITE_BACK_ARC);
        // A filtered arc is taken out by its goal alone; its slacks keep their old values.
        if (edge.filtered) {
            arc->goal = ARC_GOAL::IGNORE;
            continue;
        }
        // An unknown slack keeps its sentinel, since a number here would make the arc look
        // constrained.
        if (is_known_slack(arc->setup_slack)) {
            // The slack becomes the negated delta, so a delta of 30 gives -30. With a worst domain
            // slack of -100 the normalised slack is -30 + 100 = 70, computed in 64 bits and then
            // saturated to fit an int.
            arc->setup_slack = -edge.delta[SETUP];
            if (m_ir_utils) {
                const int64_t normalized =
                    -static_cast<int64_t>(edge.delta[SETUP]) - m_ir_utils->get_setup_ws_for_domain(arc->clock_domain());
                arc->norm_setup_slack = saturated_slack(normalized);
            }
        }
        if (is_known_slack(arc->hold_slack)) arc->hold_slack = -edge.delta[HOLD];
    }
}

ARC_INFO* TAVRO_SPAR_SLACK_ALLOC::find_arc_info(CDB_ATOM_ITERM* iterm) const {
    auto found = m_arc_infos->find(iterm);
    return found == m_arc_infos->end() ? nullptr : &found->value;
}

TDB_NODE* TAVRO_SPAR_SLACK_ALLOC::tdb_node_of(CDB_ATOM_ITERM* iterm) const {
    TDB_NODE* node = m_tdb_netlist->get_tdb_node_from_iterm(iterm);
    if (!node) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_TDB_NODE);
    return node;
}

std::vector<CDB_ATOM_ITERM*> TAVRO_SPAR_SLACK_ALLOC::query_connected_arcs(CDB_ATOM_ITERM* iterm) const {
    const ARC_INFO* query_arc = find_arc_info(iterm);
    if (!query_arc) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_QUERY_ARC);
    std::vector<CDB_ATOM_ITERM*> result;
    collect_connected_arcs(iterm, *query_arc, result);
    return result;
}

// Fills result with the arcs tied to iterm: its whole reroute tree, or its same-TLP ring if that
// tree is a single node. Earlier contents are dropped.
void TAVRO_SPAR_SLACK_ALLOC::collect_connected_arcs(CDB_ATOM_ITERM* iterm, const ARC_INFO& query_arc,
                                                    std::vector<CDB_ATOM_ITERM*>& result) const {
    result.clear();
    const auto& nodes = m_reroute_forest->nodes;
    const int root = m_reroute_forest->root_of(query_arc.node_id);

    // The root's tree in pre-order.
    for (int node = root; node != -1;) {
        result.push_back(nodes[node].value);
        if (nodes[node].first_child != -1) {
            node = nodes[node].first_child;
            continue;
        }
        while (node != root && nodes[node].next_sibling == -1) node = nodes[node].parent;
        // The climb stops at the root, so the root's own siblings are not visited. A root R with
        // children A and B, where A has a child C, gives R, A, C, B.
        node = node == root ? -1 : nodes[node].next_sibling;
    }
    if (result.size() > 1) return;

    // A lone node brings its same-TLP ring.
    if (query_arc.next_same_tlp_node == KGL::INVALID_ID) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_QUERY_RING);
    // The ring is a circular list of node indices kept in the arc records. From node 4, links 4 to
    // 7 to 9 and back to 4 append 7 and 9, as 4 is already in the result. A node linked to itself
    // adds nothing, and a broken link is an internal error.
    for (int index = query_arc.next_same_tlp_node; index != query_arc.node_id;) {
        if (index == KGL::INVALID_ID) {
            slack_alloc_debug_with(SLACK_ALLOC_TEXT::RING_INVALID_ID,
                                   [&] { return std::tuple(TAVRO_IR_UTILS::iterm_to_string(iterm)); });
            SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_FALSE);
        }
        CDB_ATOM_ITERM* next = nodes[index].value;
        result.push_back(next);
        const ARC_INFO* next_arc = find_arc_info(next);
        if (!next_arc) {
            slack_alloc_debug_with(SLACK_ALLOC_TEXT::NO_ARC_INFO,
                                   [&] { return std::tuple(TAVRO_IR_UTILS::iterm_to_string(next)); });
            SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_FALSE);
        }
        index = next_arc->next_same_tlp_node;
    }
}

COMPONENT_EDGE TAVRO_SPAR_SLACK_ALLOC::make_arc_edge(CDB_ATOM_ITERM* iterm) {
    const ARC_INFO* arc_info = find_arc_info(iterm);
    if (!arc_info) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_ARC_EDGE_INFO);
    COMPONENT_EDGE edge;
    fill_arc_edge(edge, iterm, arc_edge_fields(*arc_info));
    return edge;
}

// Loads an edge from an arc's slacks and delay budgets. A budget of INT_MAX means none; any other
// value locks that side with a fixed delta. A minimum delay of 420 against a budget of 500 gives a
// hold delta of 80, the delay to add; a maximum delay of 900 against 850 gives a setup delta of
// 50, the delay to remove.
void TAVRO_SPAR_SLACK_ALLOC::fill_arc_edge(COMPONENT_EDGE& edge, CDB_ATOM_ITERM* iterm,
                                           const ARC_EDGE_FIELDS& arc_info) {
    edge.set_slacks({arc_info.hold_slack, arc_info.setup_slack});
    edge.iterm = iterm;
    if (arc_info.min_delay_budget != INT_MAX) {
        edge.locked[HOLD] = true;
        edge.delta[HOLD] = arc_info.min_delay_budget - arc_info.min_delay;
    }
    if (arc_info.max_delay_budget != INT_MAX) {
        edge.locked[SETUP] = true;
        edge.delta[SETUP] = arc_info.max_delay - arc_info.max_delay_budget;
    }
    // One locked side is enough to mark the arc for re-routing.
    if (edge.locked[HOLD] || edge.locked[SETUP]) {
        mark_reroute(iterm);
        slack_alloc_debug_with(SLACK_ALLOC_TEXT::FIXED_BUDGET,
                               [&] { return std::tuple(TAVRO_IR_UTILS::iterm_to_string(iterm)); });
    }
}

// The order matters: slacks are propagated and coverage is updated for both kinds first, then the
// filters run, and the split comes last so that it works on the filtered component.
void TAVRO_SPAR_SLACK_ALLOC::process_component(SLACK_COMPONENT& component) {
    slack_alloc_debug(SLACK_ALLOC_TEXT::PROCESSING, component.id);
    for (SLACK_KIND kind : SLACK_KINDS_HOLD_FIRST) propagate_slacks(component, kind);
    for (SLACK_KIND kind : SLACK_KINDS_HOLD_FIRST) update_coverage(component, kind);
    // The first iteration has no previous one to compare with.
    if (m_iteration > 0) filter_untouched_last_iteration(component);
    filter_dual_critical(component);
    filter_bridge_zipis(component, HOLD);
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (!device) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_DEVICE);
    if (device->get_basic_info()->get_base_family_enum() == DEV_FAMILY_HALVIK) filter_delay_chasm(component);
    for (SLACK_KIND kind : SLACK_KINDS_HOLD_FIRST) {
        slack_alloc_debug(SLACK_ALLOC_TEXT::DOING, kind == HOLD ? "hold" : "setup");
        split_loop(component, kind);
    }
}
