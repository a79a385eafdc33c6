/*
 * Test doubles and set-up for the hold-repair tests. The scripted pass replaces single steps of
 * the real one: where a test has set a hook, the hook answers, otherwise the call goes on to
 * TAVRO_SPAR_IMPL. The collection variant instead scripts which arcs are found, and records the
 * failures after each collection and the delays the router achieved. The fixture's open() must run
 * first, since it builds the placed design, clocks and timing utility that the analysis and the
 * passes work on.
 */
#include "tavro_spar_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_tdb.h"
#include "fitter/hydra/fitter_hydra_incremental_router.h"
#include "hold_repair/tavro_spar_collect.h"

// Repairs nothing: it logs the iteration and returns the scripted value, repeating the last one
// when the script runs out. With a script of {5, 2}, iterations 0 to 3 return 5, 2, 2, 2. The
// clean flag is set before the empty-script return, so clean_at works without a script.
int SCRIPTED_SPAR::hold_iteration(int iteration) {
    iterations_run.push_back(iteration);
    m_iteration = iteration;
    if (iteration == clean_at) m_hold_clean_reached = true;
    if (script.empty()) return 0;
    return script[std::min<size_t>(iteration, script.size() - 1)];
}

SPAR_ITERM_FOREST SCRIPTED_SPAR::iterm_forest(CDB_ATOM_ITERM* iterm) const {
    // Counted before the choice, so queries answered by the real implementation count too.
    ++forest_queries;
    return forest ? forest(iterm) : TAVRO_SPAR_IMPL::iterm_forest(iterm);
}

void SCRIPTED_SPAR::present_delays(SPAR_DELAY_TABLE& table) const {
    if (present) return present(table);
    TAVRO_SPAR_IMPL::present_delays(table);
}

// The hook gets the sink alone, so a scripted delay cannot depend on the router's result or the
// driver.
HYDRA::CONNECTION_RESULT SCRIPTED_SPAR::achieved_delays(const HYDRA::IR_RESULT& result, const CDB_ATOM_OTERM* driver,
                                                        const CDB_ATOM_ITERM* sink) const {
    return achieved ? achieved(sink) : TAVRO_SPAR_IMPL::achieved_delays(result, driver, sink);
}

std::vector<CDB_ATOM_ITERM*> SCRIPTED_SPAR::shared_tlp_iterms(CDB_ATOM_ITERM* iterm) const {
    return shared ? shared(iterm) : TAVRO_SPAR_IMPL::shared_tlp_iterms(iterm);
}

ARC_INFO SCRIPTED_SPAR::unadjusted_arc_timing(TDB_EDGE* edge) const {
    return arc_timing ? arc_timing(edge) : TAVRO_SPAR_IMPL::unadjusted_arc_timing(edge);
}

std::vector<int32_t> SCRIPTED_SPAR::clock_periods() const {
    return periods ? periods() : TAVRO_SPAR_IMPL::clock_periods();
}

void SCRIPTED_COLLECTION_SPAR::populate_failing_arcs(bool& hold_clean, bool count_only) {
    // Each call uses up one scripted collection; after the last, the real collection runs. A step
    // returning true reports clean through both the argument and the member, while false leaves
    // both as they were.
    if (collections_run < collections.size()) {
        if (collections[collections_run++](*this)) {
            hold_clean = true;
            m_hold_clean_reached = true;
        }
    } else {
        TAVRO_SPAR_IMPL::populate_failing_arcs(hold_clean, count_only);
    }
    int failing = 0;
    // Summed in 64 bits because many 32-bit slacks could overflow an int32_t.
    int64_t failing_total = 0;
    for (const auto& entry : m_affected_arcs) {
        if (!spar_slack_fails(entry.value.hold_slack)) continue;
        ++failing;
        failing_total += entry.value.hold_slack;
    }
    hold_failures_found.push_back(failing);
    hold_failure_totals.push_back(failing_total);
}

ARC_INFO& SCRIPTED_COLLECTION_SPAR::add_failing_arc(CDB_ATOM_ITERM* iterm, int32_t hold_slack) {
    ARC_INFO& arc = m_affected_arcs[iterm];
    get_adjusted_arc_timing(arc, m_tdb_netlist->get_ic_edge_to_iterm(iterm));
    // Written after the timing query so that the scripted hold slack stands, whatever the query
    // stored.
    arc.hold_slack = hold_slack;
    arc.goal = ARC_GOAL::FIX_HOLD;
    arc.selected = ARC_INFO::SELECTED;
    return arc;
}

HYDRA::CONNECTION_RESULT SCRIPTED_COLLECTION_SPAR::achieved_delays(const HYDRA::IR_RESULT& result,
                                                                   const CDB_ATOM_OTERM* driver,
                                                                   const CDB_ATOM_ITERM* sink) const {
    // Missed budgets accumulate over all calls, whereas router_answers keeps only the latest
    // answer for a sink.
    budget_missed.insert(result.get_budget_missed_iterms().begin(), result.get_budget_missed_iterms().end());
    return router_answers[sink] = TAVRO_SPAR_IMPL::achieved_delays(result, driver, sink);
}

void TAVRO_SPAR_FIXTURE::analyse_for_hold_repair(SCRIPTED_COLLECTION_SPAR& spar) {
    spar.load_timing_models_and_do_dat();
    sta_full_update_timing();
    spar.m_ir_utils.create_slack_calculator();
    spar.m_ir_utils.calc_setup_ws_per_domain();
}

void TAVRO_SPAR_FIXTURE::open(bool routed, std::unique_ptr<PROJECT_DESIGN> built, DEV_FAMILY_ENUM family) {
    open_placed_run(family, std::move(built));
    if (routed) {
        ASSERT_TRUE(FMAIN_ENV::get_vpr_facade()->run_vpr(false));
    }
    std::vector<STA_CLOCK_CONSTRAINT> clocks;
    // Read from the fixture's design, because built has been moved from by now.
    for (const PROJECT_CLOCK& c : design->clocks) clocks.push_back({c.name, c.driver_id, c.period_ps});
    ASSERT_TRUE(sta_set_clock_constraints(clocks));
    // The timing utility of the environment, with the default models, as the route stage makes it.
    ASSERT_NE(FITCC_ENV::get_env()->get_tdc_utility_or_create_if_necessary(
                  FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, sta_get_default_timing_models(true, facade.get()), false,
                  false, false, false, nullptr, false, false),
              nullptr);
    cfg_set_on("debug_msg");
    // Cleared last, so that a test sees only the messages and journal entries of its own actions.
    msg_clear_debug_lines();
    journal_clear();
}

void TAVRO_SPAR_FIXTURE::allow_hold_repair() {
    ASSERT_TRUE(facade->project_options.set_option(854, "219"));  // OPTIMIZE_HOLD_TIMING = ALL_PATHS
}

// Counts matches that do not overlap: "aa" in "aaaa" gives 2. The part must not be empty, as the
// search advances by its length.
int TAVRO_SPAR_FIXTURE::count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}
