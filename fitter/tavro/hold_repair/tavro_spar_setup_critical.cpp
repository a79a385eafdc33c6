// The timing tamer's choice of setup-critical connections: every routed, re-routable connection
// edge gets a record; the candidates are those inside a slack window, or the N most critical
// ones up to a slack limit.
#include "hold_repair/tavro_spar_impl.h"

#include "ccl/ccl_gen.h"
#include "frame/tavro_debug.h"
#include "hold_repair/tavro_spar_collect.h"
#include "hold_repair/tavro_spar_options.h"
#include "hold_repair/tavro_spar_setup_critical.h"
#include "hold_repair/tavro_spar_setup_order.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <climits>

// A normalised setup slack of -120 goes before -80, whatever the delays; the later keys matter
// only on a tie. Each comparison is strict, so an arc is not more critical than itself, which the
// standard heap and sort functions require. An unknown slack of INT_MAX sorts behind every known
// one.
bool spar_more_setup_critical(const ARC_INFO& a, const CDB_ATOM_ITERM* ia, const ARC_INFO& b, const CDB_ATOM_ITERM* ib) {
    if (a.norm_setup_slack != b.norm_setup_slack) return a.norm_setup_slack < b.norm_setup_slack;
    if (a.max_delay != b.max_delay) return a.max_delay > b.max_delay;
    if (a.hold_slack != b.hold_slack) return a.hold_slack < b.hold_slack;
    return LOGICAL_PORT_ORDER()(TAVRO_IR_UTILS::logical_port_of(ia), TAVRO_IR_UTILS::logical_port_of(ib));
}

// The values are matched to the fields by position, so their order must follow the struct.
// Swapping range and dont_fix would still compile, as both are int.
SPAR_SETUP_CRITICAL_SETTINGS SPAR_SETUP_CRITICAL_SETTINGS::read() {
    return {SPAR_INI::tavro_spar_tt_specify_reroute_range_num_conns, SPAR_INI::tavro_spar_tt_setup_range,
            SPAR_INI::tavro_spar_tt_dont_fix_setup, SPAR_INI::tavro_spar_tt_debug};
}

void spar_collect_setup_critical(const TDB_NETLIST& netlist, const TAVRO_IR_UTILS& utils,
                                 const SPAR_SETUP_CRITICAL_SETTINGS& settings, const SPAR_ARC_TIMING& timing,
                                 KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO>& arcs, int& largest_slack) {
    const bool count_mode = settings.count_mode;
    const int range = settings.range;
    const bool debug = settings.debug;
    // The heap holds iterms and looks their records up at each comparison. An iterm must therefore
    // be in arcs before it is pushed, and its sort keys must not change while it is in the heap.
    auto record_of = [&arcs](CDB_ATOM_ITERM* iterm) -> const ARC_INFO& { return arcs.find(iterm)->value; };
    SPAR_SETUP_CANDIDATES<decltype(record_of)> candidates(range, record_of);

    const int edge_count = netlist.get_edge_count();
    for (int id = 0; id < edge_count; ++id) {
        TDB_EDGE* edge = netlist.get_edge(id);
        // Empty edge slots and edges that are not connections give a null iterm and are passed
        // over.
        CDB_ATOM_ITERM* iterm = edge != nullptr && edge->is_ic_edge() ? edge->get_iterm() : nullptr;
        if (iterm == nullptr || !utils.has_iterm_routing(iterm) || !utils.is_iterm_reroutable(iterm)) continue;
        ARC_INFO arc = timing(edge);
        const int ws = utils.get_setup_ws_for_domain(arc.clock_domain());
        const bool has_delay = arc.max_delay != INT_MAX;
        const bool fails = spar_slack_fails(arc.setup_slack);
        // The difference is taken in 64 bits so that extreme slacks cannot overflow. With a worst
        // slack of -320 and a range of 25, a failing slack of -300 lies 20 away and is inside the
        // window, while -290 lies 30 away and is outside.
        const bool window_candidate = !count_mode && fails && int64_t{arc.setup_slack} - ws <= range;
        // An arc without a maximum delay is recorded as examined even inside the window. In count
        // mode every arc starts as examined and the loop at the end promotes the chosen ones.
        arc.selected = window_candidate && has_delay ? ARC_INFO::SELECTED : ARC_INFO::EXAMINED;
        // This stands before the duplicate test, so a later edge into the same iterm can still
        // raise the largest slack.
        if (arc.norm_setup_slack != INT_MAX) largest_slack = std::max(largest_slack, arc.norm_setup_slack);
        if (debug && window_candidate)
            tavro_debug("IRSPAR-TT: Processing iterm: %s with slack %d STA delay %d wns %d",
                        TAVRO_IR_UTILS::iterm_to_string(iterm).c_str(), arc.setup_slack, arc.max_delay, ws);
        if (debug && !has_delay)
            tavro_debug("IRSPAR-TT: Cannot reroute iterm: %s with slack %d", TAVRO_IR_UTILS::iterm_to_string(iterm).c_str(),
                        arc.setup_slack);
        // A later edge into the same iterm leaves the first record, and the heap, as they are.
        if (!arcs.insert(iterm, arc).second) continue;
        if (fails && has_delay) candidates.push(iterm);
    }
    // Window mode has made its choice during the walk.
    if (!count_mode) return;
    for (CDB_ATOM_ITERM* iterm : candidates.take_most_critical_first()) {
        ARC_INFO& arc = arcs.find(iterm)->value;
        // The list ascends by normalised slack, so the first arc over the limit ends the choice.
        // With a limit of 500 and slacks of -40, 480 and 510, the first two are selected.
        if (arc.norm_setup_slack > settings.dont_fix) break;
        arc.selected = ARC_INFO::SELECTED;
        if (debug) tavro_debug("IRSPAR-TT: Processing iterm with slack %d STA delay %d", arc.setup_slack, arc.max_delay);
    }
}

// Without a timing netlist the records and the largest slack stay as they were. Otherwise both are
// updated in place, and neither is reset here.
void TAVRO_SPAR_IMPL::populate_setup_critical_arcs() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Populate Setup Critical Arcs", BIN_LEVEL);
    if (m_tdb_netlist == nullptr) return;
    spar_collect_setup_critical(*m_tdb_netlist, m_ir_utils, SPAR_SETUP_CRITICAL_SETTINGS::read(),
                                [this](TDB_EDGE* edge) { return unadjusted_arc_timing(edge); }, m_affected_arcs,
                                m_max_tt_setup_slack);
}
