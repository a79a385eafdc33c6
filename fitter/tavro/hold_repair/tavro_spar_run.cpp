// The road of one hold-repair run: the project's gate, dumps, delay annotation of the missing
// corners and the up-front analysis, the optional passes before and after the hold iterations,
// the iterations, and the final collection that decides on the revert.
#include "hold_repair/tavro_spar_impl.h"

#include "ccl/ccl_fio.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_facade.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut_atom_dumper.h"
#include "db/db_hdb_option.h"
#include "expert/tavro_ini_scope_guard.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/vcm/fitter_vcm.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "hold_repair/tavro_spar_options.h"
#include "hold_repair/tavro_spar_results.h"
#include "pti/tsm_pti.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdc.h"

#include <cmath>

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM OPTIMIZE_HOLD_TIMING_OPTION = 854;
constexpr ACF_ENUM_VALUE_ENUM ALL_PATHS_VALUE = 219;
constexpr double SPAR_SECONDS_PER_HOUR = 3600.0;

// A missing facade or an unset option counts as not asking for the repair; run() then leaves early
// with true.
bool project_asks_for_hold_repair(const CMP_FACADE* cmp) {
    if (cmp == nullptr) return false;
    const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>::get_single_option(cmp->get_option_interface(),
                                                                                              OPTIMIZE_HOLD_TIMING_OPTION, true);
    return option != nullptr && option->get_value() == ALL_PATHS_VALUE;
}

}  // namespace

// Posts at most one message per call, once the elapsed time passes the next unreported hour. With
// 0 hours reported, 3600 s is still silent and 3601 s posts and stores 1. A jump to 9000 s posts
// once and stores 2, so the next message waits until after 10800 s. The caller keeps
// hours_reported between calls.
void report_irspar_runtime(GEN_STOPWATCH& watch, int& hours_reported) {
    const double seconds = watch.lap_sec(1);
    if (seconds <= (hours_reported + 1) * SPAR_SECONDS_PER_HOUR) return;
    hours_reported = static_cast<int>(std::trunc(seconds / SPAR_SECONDS_PER_HOUR));
    msg_post_and_delete(ITAVRO_IRSPAR_RUNTIME(watch.lap_str(1)), nullptr);
}

void TAVRO_SPAR_IMPL::print_fmax(const char* label) const {
    TDC_INCR::print_fmax_across_loaded_corners(label, false, false);
}

// Returns true when the project does not ask for the repair or when the run ends with hold done,
// including the case where it went back to an earlier clean state. It returns false when the hold
// failures remain.
bool TAVRO_SPAR_IMPL::run() {
    GEN_STOPWATCH watch(true, 7);
    int hours_reported = 0;
    if (!project_asks_for_hold_repair(m_cmp)) {
        tavro_debug("Skipping IRSPAR since OPTIMIZE_HOLD_TIMING != ALL_PATHS");
        return true;
    }
    if (SPAR_INI::tavro_spar_dump_netlist) {
        const std::string name = m_cmp->get_dump_path_base();
        CUT_ATOM_DUMPER(FITCC_ENV::get_env()->get_chip_db_entry())
            .dump_current_atom_netlist(FIO_PATH(name + ".spar_pre_atom_netlist.txt"), true, true);
        tdc_get_accessories()->dump_tdb_netlist_to_file(name + ".spar_pre_tdb_netlist", true, true);
    }
    load_timing_models_and_do_dat();
    {
        GEN_PROFILER region(TAVRO_MODULE_TAG, "Initial Timing Analysis", BIN_LEVEL);
        // The setting has to be on before the full timing update below, so that the slacks read
        // afterwards are computed with it.
        if (!sta_get_db_mgr()->get_ccpp()) {
            tavro_debug("Turning on ccpp in irspar before timing analysis");
            sta_get_db_mgr()->set_ccpp(true);
        }
        sta_full_update_timing();
    }
    report_irspar_runtime(watch, hours_reported);
    // The slack calculator and the worst setup slack per domain come after the full update, and
    // before the reports and passes below that work from slacks.
    m_ir_utils.create_slack_calculator();
    m_ir_utils.calc_setup_ws_per_domain();

    if (SPAR_INI::report_fmax_per_phase) {
        print_fmax(m_mode != 0 ? "Before PBTT" : "Before IRSPAR");
        if (m_tt_mode && SPAR_INI::tavro_spar_tt_debug) print_timing_report();
    }
    m_ir_utils.write_slack_histogram("Irspar_setup_slack_histogram_before.txt");
    if (SPAR_INI::tavro_dump_tlp_slacks) {
        m_ir_utils.write_slacks_by_tlp_csv("irspar_preroute_slacks_by_tlp.csv", SPAR_INI::tavro_mindr_in_tlp_slacks, false);
        m_ir_utils.write_wns_by_clock_domain_csv("irspar_preroute_wns_by_clock_domain.csv");
    }
    if (m_tt_mode) {
        // The tamer runs here without regard to hold, since the hold iterations are still to come;
        // the pass after them sets the flag to true.
        m_tt_hold_aware = false;
        run_timing_tamer();
        HYDRA_OPTION_SET options = get_hydra_options();
        // The tamer's pass is followed by forcing the Hydra instance with the options from
        // get_hydra_options(), ahead of the hold iterations. The options are moved out, so the
        // local set must not be read again.
        m_vcm->force_hydra_instance(std::move(options.name), std::move(options.options));
    }
    if (m_base_family_enum == DEV_FAMILY_ENUM(29)) apply_delay_chains_for_hold();
    if (SPAR_INI::tavro_spar_add_wireluts_for_hold) add_wireluts_for_hold();
    report_irspar_runtime(watch, hours_reported);

    const int iterations = SPAR_INI::tavro_spar_num_iter;
    tavro_debug("IRSPAR Max iters %d", iterations);
    // With an iteration limit of zero or less the loop body does not run, and this value with done
    // still false leads straight to the final collection.
    int result = SPAR_HOLD_STOPPED;
    bool done = false;
    for (int i = 0; i < iterations; ++i) {
        result = hold_iteration(i);
        report_irspar_runtime(watch, hours_reported);
        // These two results end the loop without setting done, so the collection below still
        // decides whether the run counts as a success.
        if (result == SPAR_HOLD_STOPPED || result == SPAR_HOLD_IMPOSSIBLE) break;
        if (result == SPAR_HOLD_DONE) {
            done = true;
            break;
        }
        if (result == SPAR_HOLD_GO_ON && SPAR_INI::tavro_spar_report_fmax_per_iteration)
            print_fmax(("After IRSPAR Iteration " + std::to_string(i)).c_str());
    }
    // Reached after a stop, an impossible result or the last permitted iteration. The failing arcs
    // are collected once more because the last iteration may have changed the routing after its
    // own collection.
    if (!done) {
        m_ir_utils.create_slack_calculator();
        bool hold_clean = false;
        populate_failing_arcs(hold_clean, true);
        // Once a clean state was reached, the run ends as done either way: the current state is
        // kept if it is clean, otherwise the changes are undone first. Without such a state the
        // last result stands, so a run that ends on SPAR_HOLD_GO_ON returns false.
        if (m_hold_clean_reached) {
            if (!hold_clean) {
                m_vcm->undo_all();
                tavro_debug("IRSPAR reverting to hold clean iteration");
            }
            result = SPAR_HOLD_DONE;
        } else {
            tavro_debug("IRSPAR failed to fix hold");
        }
    }
    // This pass runs whether or not hold was fixed, and it does not alter the result that is
    // returned.
    if (SPAR_INI::tavro_spar_tt_post_irspar) {
        m_tt_hold_aware = true;
        run_timing_tamer();
    }
    if (result == SPAR_HOLD_DONE && SPAR_INI::report_fmax_per_phase) print_fmax(m_mode != 0 ? "After PBTT" : "After IRSPAR");
    // The calculator and the domain slacks are built again so that the closing histogram reflects
    // the routing as the passes left it.
    m_ir_utils.create_slack_calculator();
    m_ir_utils.calc_setup_ws_per_domain();
    m_ir_utils.write_slack_histogram("Irspar_setup_slack_histogram_after.txt");
    return result == SPAR_HOLD_DONE;
}

// Makes sure that each corner of m_timing_models has annotated delays, re-reads the constraints if
// needed, and then sets the corners and their kinds of analysis. It has to run before the full
// timing update in run().
void TAVRO_SPAR_IMPL::load_timing_models_and_do_dat() {
    GEN_PROFILER region(TAVRO_MODULE_TAG, "Load Timing Models and do DAT", BIN_LEVEL);
    std::vector<TDB_TIMING_MODEL> missing;
    for (const TDB_TIMING_MODEL& model : m_timing_models) {
        // A corner that is already loaded is skipped unless the force setting is on, in which case
        // every corner is annotated again.
        if (!SPAR_INI::tavro_spar_force_dat_all_corners && m_corner_manager->has_corner(model)) continue;
        missing.push_back(model);
        if (SPAR_INI::tavro_spar_debug) tavro_debug("IRSPAR: Running full DAT on corner %s", model.get_debug_string().c_str());
    }
    if (!missing.empty()) {
        if (!PTI_DELAY_ANNOTATOR(m_cmp, true).build_multicorner(missing))
            SPAR_INTERNAL_ERROR("dat_loaded");
        // The check covers the whole list, not just the corners built now, since the analysis
        // below is set up for all of them.
        for (const TDB_TIMING_MODEL& model : m_timing_models)
            if (!m_corner_manager->has_corner(model))
                SPAR_INTERNAL_ERROR("m_corner_manager->has_corner(model)");
    }
    if (SPAR_INI::tavro_spar_force_sdc_read || sta_did_sdc_check_current_snapsot()) {
        {
            // The inner braces end the guard's life right after the netlist update, so the setting
            // is not held through the refresh that follows.
            const TAVRO_INI_SCOPE_GUARD reread("internal_tdc_disable_skipping_of_read_sdc_dont_cache", "on");
            tdc_get_accessories()->update_from_atom_netlist(TDC_UPDATE_SETTINGS{1000, false, {-2147483647, -2147483647, -2147483647}});
        }
        FITCC_ENV* env = FITCC_ENV::get_env();
        // The netlist is marked as modified first, because the next call refreshes only if
        // necessary.
        env->get_atom_mod_drc()->indicate_that_atom_netlist_is_modified();
        env->get_atom_mod_drc()->refresh_if_necessary(env->get_tdc_utility_ptr());
    }
    std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS> kinds;
    kinds.reserve(m_timing_models.size());
    for (const TDB_TIMING_MODEL& model : m_timing_models)
        kinds.push_back(model.has_short_path_mark(0) || model.has_short_path_mark(1) ? STA_SHORT_PATH : STA_LONG_AND_SHORT_PATH);
    sta_set_corners_for_analysis(m_timing_models, kinds);
    sta_recompute_scc_bypass_edge_delays();
}
