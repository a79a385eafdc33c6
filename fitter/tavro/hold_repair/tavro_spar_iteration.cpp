// One hold iteration: collect the failing arcs, stop when nothing repairable is left, gather the
// connections that move with them, budget them and have the change manager re-route them; then
// keep the router's delays and the iteration's history, or undo the change.
#include "hold_repair/tavro_spar_impl.h"

#include "ccl/ccl_gen.h"
#include "db/db_cut.h"
#include "db/db_rdb.h"
#include "fitter/hydra/fitter_hydra_incremental_router.h"
#include "fitter/vcm/fitter_vcm.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "hold_repair/tavro_spar_no_route.h"
#include "hold_repair/tavro_spar_options.h"
#include "hold_repair/tavro_spar_results.h"
#include "hold_repair/tavro_spar_slack_alloc.h"
#include "hold_repair/tavro_vcm_status.h"
#include "ktl_dense_hash_set.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace {

constexpr int SORTED_REROUTE_BASE_FAMILY = 29;

}  // namespace

// A sink with no source across the hierarchy counts as false. mark_hold_reroutes uses the answer
// for its debug tally; it does not decide whether a connection is re-routed.
bool spar_driven_by_zipi_register(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    return driver != nullptr && CUT_ATOM_UTIL::is_zipi_marked_reg(driver->get_my_node());
}

// INT_MAX stands for "no budget", so it is handled before the maximum; otherwise it would beat
// every real value. Own 120 with failing 300 gives 300, own INT_MAX with failing 300 also gives
// 300, and INT_MAX comes back only when both sides have no budget.
int32_t spar_raised_min_delay_budget(int32_t own, int32_t failing) {
    if (own == INT_MAX) return failing;
    if (failing == INT_MAX) return own;
    return std::max(own, failing);
}

// Runs at the start of hold_iteration, ahead of populate_failing_arcs, so that arcs and forest
// nodes of the previous iteration cannot mix with the new ones.
void TAVRO_SPAR_IMPL::release_iteration_tables() {
    // Moving an empty table in frees the old one's arrays.
    m_affected_arcs = {};
    m_reroute_forest.clear();
    m_near_critical_arcs = {};
    m_non_routable_arcs = {};
}

// Serves the two exits of implement_hold_reroutes where nothing was routed: all leaves filtered,
// or a success with an empty routed list. Only an earlier clean state combined with a failing one
// now gives SPAR_HOLD_IMPOSSIBLE; the other three combinations give SPAR_HOLD_DONE.
int TAVRO_SPAR_IMPL::nothing_left_to_reroute(bool hold_clean) const {
    // Hold failing again after a hold-clean state: the run's final collection decides on the revert.
    return m_hold_clean_reached && !hold_clean ? SPAR_HOLD_IMPOSSIBLE : SPAR_HOLD_DONE;
}

// Called when no arc is left to re-route, so the two tables of set-aside arcs decide the result.
// With 0 and 0 hold is clean; with 3 non-routable and 0 large only the first warning is posted;
// with 3 and 2 both are, before SPAR_HOLD_IMPOSSIBLE is returned.
int TAVRO_SPAR_IMPL::report_unrepairable_arcs() {
    const int non_routable = static_cast<int>(m_non_routable_arcs.size());
    const int too_large = static_cast<int>(m_large_hold_failure_arcs.size());
    if (non_routable > 0) {
        tavro_debug("IRSPAR failing hold, %d connections couldn't be rerouted!", non_routable);
        msg_post_and_delete(WTAVRO_IRSPAR_NON_ROUTABLE_HOLD_FAILING_ARCS(non_routable), nullptr);
        m_ir_utils.report_worst_hold_slacks(m_non_routable_arcs, SPAR_INI::tavro_spar_num_non_reroutable_conn_to_display,
                                            RDB_REC_TOP_NON_ROUTABLE_FAILING_ARCS_TBL);
        if (too_large == 0) return SPAR_HOLD_IMPOSSIBLE;
    } else if (too_large == 0) {
        tavro_debug("IRSPAR hold clean! Ending iteration");
        return SPAR_HOLD_DONE;
    }
    const int threshold = SPAR_INI::tavro_spar_max_hold_failure;
    tavro_debug("IRSPAR filtered out %d connections with very large hold failure!", too_large);
    msg_post_and_delete(WTAVRO_IRSPAR_LARGE_HOLD_FAILING_ARCS(too_large, threshold), nullptr);
    m_ir_utils.report_worst_hold_slacks(m_large_hold_failure_arcs, SPAR_INI::tavro_spar_num_large_failing_conn_to_display,
                                        RDB_REC_TOP_LARGE_FAILING_ARCS_TBL);
    return SPAR_HOLD_IMPOSSIBLE;
}

// Destinations under the same parent node count once, while each one without a routing node counts
// by itself. Five arcs, three under one parent, one under another and one unmapped, weigh 2 + 1 =
// 3 against the limit.
bool TAVRO_SPAR_IMPL::exceeds_arc_limit() const {
    KTL::DENSE_HASH_SET<int32_t> tlps;
    int unmapped = 0;
    for (const auto& entry : m_affected_arcs) {
        const int32_t node = m_routing->term_node(entry.key, TAVRO_IR_UTILS::logical_port_of(entry.key));
        if (node == -1) {
            ++unmapped;
        } else {
            tlps.insert(m_routing->parent_node(node));
        }
    }
    const int destinations = static_cast<int>(tlps.size());
    tavro_debug("IRSPAR: Num destination iterms: %d", static_cast<int>(m_affected_arcs.size()));
    tavro_debug("IRSPAR: Num destination TLP: %d", destinations);
    tavro_debug("IRSPAR: Num unmapped iterms: %d", unmapped);
    const int limit = SPAR_INI::tavro_spar_max_arcs_per_iter;
    // A total equal to the limit still passes. The sum is made in 64 bits so that two large int
    // counts cannot overflow.
    if (int64_t{destinations} + unmapped <= limit) return false;
    tavro_debug("IRSPAR: Maximum number of arcs exceeded (%d+%d > %d)", destinations, unmapped, limit);
    return true;
}

// An arc that moves on behalf of a failing connection must ask for at least that connection's
// minimum delay. It has to follow calculate_delay_budgets, since it adjusts budgets already in the
// table; an arc with no failing_iterm keeps its own.
void TAVRO_SPAR_IMPL::raise_affected_min_delay_budgets() {
    for (auto& entry : m_affected_arcs) {
        ARC_INFO& arc = entry.value;
        if (arc.failing_iterm == nullptr) continue;
        const ARC_INFO* failing = get_arc_info(arc.failing_iterm);
        if (failing == nullptr) SPAR_INTERNAL_ERROR("failing_arc != nullptr");
        arc.min_delay_budget = spar_raised_min_delay_budget(arc.min_delay_budget, failing->min_delay_budget);
    }
}

std::vector<CDB_ATOM_ITERM*> TAVRO_SPAR_IMPL::hold_reroute_order() {
    std::vector<CDB_ATOM_ITERM*> order;
    for (const int leaf : m_reroute_forest.leaves()) order.push_back(m_reroute_forest.nodes[leaf].value);
    // Without either condition the forest's leaf order stands. std::sort is not stable, so leaves
    // that hold_reroute_before ranks equal may change places, and that comparison must be a strict
    // weak ordering.
    if (m_base_family_enum == DEV_FAMILY_ENUM(SORTED_REROUTE_BASE_FAMILY) || SPAR_INI::enable_shared_labline_downstream_ripup_HV)
        std::sort(order.begin(), order.end(), [this](CDB_ATOM_ITERM* a, CDB_ATOM_ITERM* b) { return hold_reroute_before(a, b); });
    return order;
}

// Returns how many connections were handed to the change manager. A zero makes
// implement_hold_reroutes leave without calling implement.
int TAVRO_SPAR_IMPL::mark_hold_reroutes() {
    const bool debug = SPAR_INI::tavro_spar_debug;
    int rerouted = 0;
    int with_zipi = 0;
    int filtered = 0;
    for (CDB_ATOM_ITERM* iterm : hold_reroute_order()) {
        const ARC_INFO* arc = get_arc_info(iterm);
        if (arc == nullptr) SPAR_INTERNAL_ERROR("arc");
        // A filtered connection is skipped before the erase below, so if it is near critical it
        // stays in that table and is still put on the preserve list.
        if (arc->is_filtered()) {
            ++filtered;
            if (debug) tavro_debug("IRSPAR not rerouting connection %s", TAVRO_IR_UTILS::iterm_to_string(iterm).c_str());
            continue;
        }
        m_vcm->reroute(iterm, false);
        // A connection cannot be both re-routed and preserved. The preserve list is built from
        // what remains in this table, so marking has to come first.
        m_near_critical_arcs.erase(iterm);
        ++rerouted;
        if (spar_driven_by_zipi_register(iterm)) ++with_zipi;
    }
    tavro_debug("IRSPAR Re-routing %d connections (%d w/ ZiPIs), filtering %d connections", rerouted, with_zipi, filtered);
    return rerouted;
}

int TAVRO_SPAR_IMPL::implement_hold_reroutes(bool hold_clean) {
    // Held in an optional so that the region can be closed by reset() before the revert starts its
    // own; an early return closes it through the destructor.
    std::optional<GEN_PROFILER> reroute_region(std::in_place, TAVRO_MODULE_TAG, "Re-route", BIN_LEVEL);
    VCM_IMPLEMENT_ARGS args;
    args.delay_budgets = collect_forest_delay_budgets();
    if (mark_hold_reroutes() == 0) {
        tavro_debug("IRSPAR all arcs filtered out! Exiting early");
        return nothing_left_to_reroute(hold_clean);
    }
    args.preserve.reserve(m_near_critical_arcs.size());
    for (const auto& entry : m_near_critical_arcs) args.preserve.push_back(entry.value);
    tavro_debug("IRSPAR: Trying to preserve %zu near hold critical arcs.", args.preserve.size());
    const VCM_RESULT result = m_vcm->implement(&args);
    tavro_debug(TAVRO_VCM_IMPLEMENT_RESULT_FORMAT, tavro_vcm_status_text(result.status).c_str());
    if (result.status == VCM_STATUS_NO_ROUTE) {
        tavro_debug("IRSPAR: VCM result was no-route");
        // The change manager may answer a no-route without the router's result.
        if (const HYDRA::IR_RESULT* routing = result.ir_result.get())
            spar_report_no_route({routing->get_no_routed_conn(), routing->get_hydra_no_routed_iterms(),
                                  routing->get_congested_nets(), routing->get_autonomously_ripped_up_nets()},
                                 m_iteration, m_ir_utils);
        if (m_iteration == 0) msg_post_and_delete(ITAVRO_IRSPAR_RESTORING_RETIMED_SNAPSHOT(), nullptr);
    }
    // Done for failed results as well, before the branch that undoes them.
    m_ir_utils.create_slack_calculator();  // the netlist has changed
    const bool succeeded = result.status == VCM_STATUS_SUCCESS;
    if (succeeded && result.timing_update == VCM_IMPLEMENT_STA_INCREMENTAL) m_ir_utils.calc_setup_ws_per_domain();
    if (!succeeded && result.status != VCM_STATUS_NO_ROUTE) tavro_debug("IRSPAR: VCM result was neither success nor no-route");
    reroute_region.reset();

    // Any status other than success, no-route included, is undone as a whole and stops the repair.
    // With the internal-error option on, the error is raised before undo_all.
    if (!succeeded) {
        if (SPAR_INI::tavro_spar_ie_on_vcm_failure) SPAR_INTERNAL_ERROR("VCM::implement failed and tavro_spar_ie_on_vcm_failure=on");
        GEN_PROFILER revert_region(TAVRO_MODULE_TAG, "Revert", BIN_LEVEL);
        m_vcm->undo_all();
        return SPAR_HOLD_STOPPED;
    }
    // Tested before the router's result, because a missing result is an error only when something
    // was routed.
    if (result.routed_iterms.empty()) {
        tavro_debug("IRSPAR: No iterms to route. Marking as hold clean.");
        return nothing_left_to_reroute(hold_clean);
    }
    if (result.ir_result == nullptr) SPAR_INTERNAL_ERROR("Tried to re-route arcs that shouldn't be re-routed");
    record_achieved_hydra_delays(*result.ir_result);
    save_iteration_history();
    return SPAR_HOLD_GO_ON;
}

// SPAR_HOLD_GO_ON comes back only after a re-route succeeded and its delays and history were
// recorded; all other paths return done, impossible or stopped. m_iteration is set first because
// the no-route handling further down reads it.
int TAVRO_SPAR_IMPL::hold_iteration(int iteration) {
    tavro_debug("IRSPAR iteration %d", iteration);
    m_iteration = iteration;
    release_iteration_tables();
    tdc_get_accessories()->run_tcl_script_file(SPAR_PRE_ITERATION_SCRIPT);

    bool hold_clean = false;
    populate_failing_arcs(hold_clean, false);
    // Once hold was clean and fails again, the checkpoint stays at the last hold-clean state.
    if (!m_hold_clean_reached || hold_clean) m_vcm->clear_checkpoint_data();

    // With the option on, a single non-routable or too-large arc ends the repair even if others
    // could be re-routed. With it off, those others are still tried, and the set-aside arcs are
    // reported once no affected arc remains.
    if (SPAR_INI::tavro_spar_early_exit_when_impossible && (!m_non_routable_arcs.empty() || !m_large_hold_failure_arcs.empty())) {
        tavro_debug_braces("IRSPAR will not fix hold. Impossible: {} Large: {} (larger than {})",
                           static_cast<unsigned>(m_non_routable_arcs.size()),
                           static_cast<unsigned>(m_large_hold_failure_arcs.size()), int(SPAR_INI::tavro_spar_max_hold_failure));
        return SPAR_HOLD_IMPOSSIBLE;
    }
    if (m_affected_arcs.empty()) return report_unrepairable_arcs();
    // Leaves before any connection is marked for re-routing, so there is nothing to undo here.
    if (exceeds_arc_limit()) return SPAR_HOLD_STOPPED;

    gather_affected_arcs(false);
    if (SPAR_INI::tavro_spar_use_hydra_delays || SPAR_INI::tavro_spar_dump_delay_correlation) get_existing_hydra_delays();
    // The allocator works through pointers to the arc table and the forest, so it sits between
    // gathering the arcs and calculating their budgets. Disabling it skips only this step; the
    // budgets are still calculated.
    if (!SPAR_INI::tavro_spar_disable_slalloc) {
        TAVRO_SPAR_SLACK_ALLOC allocator(m_tdb_netlist, m_place_info, &m_affected_arcs, &m_reroute_forest, slack_callback(),
                                         history_callback(), m_hold_setup_delay_ratio, &m_ir_utils);
        allocator.run(iteration);
    }
    calculate_delay_budgets();
    raise_affected_min_delay_budgets();
    return implement_hold_reroutes(hold_clean);
}
