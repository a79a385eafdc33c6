// One timing-tamer iteration: choose the setup-critical connections, gather the connections that
// move with them, budget them and have the change manager re-route them; keep the router's delays
// and the iteration's history, or take the change back.
#include "hold_repair/tavro_spar_impl.h"

#include "ccl/ccl_gen.h"
#include "fitter/vcm/fitter_vcm.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "hold_repair/tavro_spar_options.h"
#include "hold_repair/tavro_spar_results.h"
#include "hold_repair/tavro_spar_slack_alloc.h"
#include "hold_repair/tavro_vcm_status.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <optional>

// Returns SPAR_TT_DONE when no connection is setup-critical, otherwise whatever
// implement_tt_reroutes reports. The steps build on each other: the critical arcs seed the forest,
// the slack allocator works on both, and the budgets are computed last, just before the change
// manager needs them.
int TAVRO_SPAR_IMPL::timing_tamer_iteration(int iteration) {
    if (tavro_debug_enabled(MSG_D_LEVEL_2)) tavro_debug_braces("IRSPAR timing tamer iteration {}", iteration);
    m_iteration = iteration;
    // Arcs, forest and near-critical set belong to one iteration; entries left from the previous
    // one would be budgeted and re-routed again.
    m_affected_arcs = {};
    m_reroute_forest.clear();
    m_near_critical_arcs = {};
    tdc_get_accessories()->run_tcl_script_file(SPAR_PRE_ITERATION_SCRIPT);

    populate_setup_critical_arcs();
    if (m_affected_arcs.empty()) return SPAR_TT_DONE;
    gather_affected_arcs(true);
    if (SPAR_INI::tavro_spar_tt_debug) dump_zipi_statistics();
    // Read here because implement_tt_reroutes replaces the routing these delays describe.
    if (SPAR_INI::tavro_spar_use_hydra_delays || SPAR_INI::tavro_spar_dump_delay_correlation) get_existing_hydra_delays();
    if (!SPAR_INI::tavro_spar_tt_disable_slalloc) {
        // The allocator receives pointers to the member arcs and forest, so it works on the same
        // containers that the budgeting and re-routing below read.
        TAVRO_SPAR_SLACK_ALLOC allocator(m_tdb_netlist, m_place_info, &m_affected_arcs, &m_reroute_forest, slack_callback(),
                                         history_callback(), m_hold_setup_delay_ratio, &m_ir_utils);
        allocator.run(iteration);
    }
    calculate_tt_delay_budgets();
    return implement_tt_reroutes();
}

// Queues the forest's leaf connections, implements them as one change and maps the outcome to a
// code: SPAR_TT_REROUTED with delays and history saved, SPAR_TT_REVERTED after a failure,
// SPAR_TT_DONE when nothing was queued or routed.
int TAVRO_SPAR_IMPL::implement_tt_reroutes() {
    // A failed change goes back to this state, and only to it: earlier recorded states stay.
    const uint64_t before = m_vcm->get_checkpoint_id();
    // Held in an optional so that the region can be closed by hand before the revert opens its
    // own.
    std::optional<GEN_PROFILER> reroute_region(std::in_place, TAVRO_MODULE_TAG, "Re-route", BIN_LEVEL);
    VCM_IMPLEMENT_ARGS args;
    args.delay_budgets = collect_forest_delay_budgets();
    if (SPAR_INI::tavro_spar_tt_set_criticalities) {
        // Criticalities use the same keys as the budgets, so a budgeted connection without arc
        // info is an internal error.
        for (const auto& entry : args.delay_budgets) {
            const ARC_INFO* arc = get_arc_info(entry.key);
            if (arc == nullptr) SPAR_INTERNAL_ERROR("arc != nullptr");
            tavro_debug("Giving iterm %s crit %f", TAVRO_IR_UTILS::iterm_to_string(entry.key).c_str(),
                        static_cast<double>(arc->criticality));
            args.criticalities[entry.key] = arc->criticality;
        }
    }
    // Captures this; the router calls back into this object while implement runs.
    args.callback = [this](std::vector<HYDRA::HYDRA_ITERM_INFO>& infos) { return auto_ripup_callback(infos); };
    args.autonomous_ripup = SPAR_INI::tavro_spar_tt_auto_ripup;

    std::vector<CDB_ATOM_ITERM*> order;
    // Only leaves are queued; inner forest nodes still count through the budgets collected above.
    for (const int leaf : m_reroute_forest.leaves()) order.push_back(m_reroute_forest.nodes[leaf].value);
    std::sort(order.begin(), order.end(), [this](CDB_ATOM_ITERM* a, CDB_ATOM_ITERM* b) { return tt_reroute_before(a, b); });
    int rerouted = 0;
    int with_zipi = 0;
    for (CDB_ATOM_ITERM* iterm : order) {
        if (get_arc_info(iterm) == nullptr) SPAR_INTERNAL_ERROR("arc");
        m_vcm->reroute(iterm, false);
        // A connection being re-routed must not also be on the preserve list built below.
        m_near_critical_arcs.erase(iterm);
        ++rerouted;
        if (spar_driven_by_zipi_register(iterm)) ++with_zipi;
    }
    tavro_debug("IRSPAR-TT Re-routing %d connections (%d w/ ZiPIs), filtering %d connections", rerouted, with_zipi, 0);
    // Leaves before implement, so the netlist and the slack calculator stay as they were.
    if (rerouted == 0) {
        tavro_debug("IRSPAR-TT all arcs filtered out! Exiting early");
        return SPAR_TT_DONE;
    }
    args.preserve.reserve(m_near_critical_arcs.size());
    for (const auto& entry : m_near_critical_arcs) args.preserve.push_back(entry.value);
    tavro_debug("IRSPAR-TT: Trying to preserve %zu near hold critical arcs.", args.preserve.size());

    VCM_RESULT result = m_vcm->implement(&args);
    tavro_debug(TAVRO_VCM_IMPLEMENT_RESULT_FORMAT, tavro_vcm_status_text(result.status).c_str());
    if (result.status == VCM_STATUS_NO_ROUTE && m_iteration == 0)
        msg_post_and_delete(ITAVRO_IRSPAR_RESTORING_RETIMED_SNAPSHOT(), nullptr);
    m_ir_utils.create_slack_calculator();  // the netlist has changed
    const bool succeeded = result.status == VCM_STATUS_SUCCESS;
    // Per-domain worst setup slacks are refreshed here only after a successful change whose timing
    // was updated incrementally.
    if (succeeded && result.timing_update == VCM_IMPLEMENT_STA_INCREMENTAL) m_ir_utils.calc_setup_ws_per_domain();
    if (!succeeded && result.status != VCM_STATUS_NO_ROUTE) tavro_debug("IRSPAR-TT: VCM result was neither success nor no-route");
    // Drops the budgets, criticalities and callback, then ends the re-route region, so revert or
    // history time is not booked to it.
    args = {};
    reroute_region.reset();

    if (!succeeded) {
        if (SPAR_INI::tavro_spar_ie_on_vcm_failure) SPAR_INTERNAL_ERROR("VCM::implement failed and tavro_spar_ie_on_vcm_failure=on");
        GEN_PROFILER revert_region(TAVRO_MODULE_TAG, "Revert", BIN_LEVEL);
        // The id was taken before the first reroute call, so the whole change goes back, not just
        // part of it.
        m_vcm->restore_checkpoint(before);
        return SPAR_TT_REVERTED;
    }
    // Must come before the null check: a success that routed nothing ends the pass instead of
    // raising the internal error.
    if (result.routed_iterms.empty()) {
        tavro_debug("IRSPAR-TT: No iterms to route.");
        return SPAR_TT_DONE;
    }
    if (result.ir_result == nullptr) SPAR_INTERNAL_ERROR("Tried to re-route arcs that shouldn't be re-routed");
    record_achieved_hydra_delays(*result.ir_result);
    save_iteration_history();
    return SPAR_TT_REROUTED;
}
