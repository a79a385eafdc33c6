/*
 * Runs the router's fix-up pass and then brings the netlist, the timing data and the taints back
 * in line with its outcome. After a good or skipped pass, control goes through the router unload,
 * an optional re-read of timing data, and the repopulation of zipi registers. The incremental
 * setting of RAPID_RECOMPILE_OP picks the ending: taints cleared and annotation left open, or
 * registers tainted and annotation reported complete. A failed pass skips all of this. The steps
 * share the environment, the timing database and the taint manager, so their order matters.
 */
#include "postroute/tavro_finalize_route_fixup.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_utilities.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_dump_files.h"
#include "frame/tavro_messages.h"
#include "frame/tavro_routing_dump.h"
#include "hold_repair/tavro_spar_preamble.h"
#include "kcl/kcl_zipi.h"
#include "legality/legality_lchip_zipi.h"
#include "netlist_ops/tavro_retimer.h"
#include "postroute/tavro_finalize_support.h"
#include "rapid_recompile.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <algorithm>

namespace {

constexpr int UNLOAD_STAGE_ROUTE_FIXUP = 2;
constexpr int TAPI_MODE_FINAL = 3;

// The suite's fix-up with the router unloaded at its stage for the run; false when it failed.
bool run_route_fixup(TAVRO_EXPERT& expert) {
    FITCC_ENV* env = expert.get_env();
    spar_preamble();
    // A named local, so it stays in force until the function returns, dumps included.
    FITCC_UNLOAD_WRAPPER unload(UNLOAD_STAGE_ROUTE_FIXUP);
    sta_dont_ie_if_changes_unsupported_by_increm_update(true);
    if (!env->tdc_utility_reflects_atom_netlist_exactly())
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "m_env->tdc_utility_reflects_atom_netlist_exactly()");
    bool ok;
    {
        // The inner braces end the profiler bin before the dumps, so their time isn't counted as
        // fix-up time.
        GEN_PROFILER bin(TAVRO_MODULE_TAG, "tavro_finalize_run_vpr_route_fixup", BIN_LEVEL);
        sta_mark_sccs_as_potentially_stale();
        ok = expert.run_vpr(true, false, false, 1);
    }
    // Both dumps come before the result is returned, so they are written for a failed run as well.
    if (cfg_is_on("tavro_dump_post_spar_atmx", false) && env->get_design())
        env->get_design()->dump_current_atom_netlist_to_atm_file(expert.get_cmp()->get_dump_path_base() +
                                                                 ".post_spar.atm");
    if (cfg_is_on("tavro_dump_post_spar_routing", false) && env->get_chip_db_entry())
        tavro_dump_re_routing(*env->get_chip_db_entry()->get_routing(), tavro_dump_file_path("post_spar_routing.echo"));
    return ok;
}

// After an incremental fix-up the timing netlist on disk is read again: the whole netlist when
// the utility is not in the final interface mode, else only the corners.
void read_timing_netlist_after_fixup(FITCC_ENV* env) {
    tavro_debug_text("Read TDB_NETLIST after SPAR.");
    const FITCC_TDC_UTILITY* utility = env->get_tdc_utility_ptr();
    if (utility && utility->get_tapi_mode() != TAPI_MODE_FINAL) {
        // The old utility goes first, so the request at the end of this branch can't be answered
        // with one built on the earlier netlist.
        env->delete_tdc_utility_completely();
        TDB_MANAGER::get()->read_tdb_netlist_from_disk(true);
        const TDB_TIMING_MODEL model = TDB_TIMING_MODEL::create_default_timing_model(env->get_cmp(), 0, false);
        TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
        taints->clear_tainted_atom_ids();
        taints->indicate_tdc_reflects_atom_netlist_exactly();
        env->enable_u2b2_routing(true);
        tavro_request_tdc(env, FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, std::vector<TDB_TIMING_MODEL>{model},
                          TAVRO_TDC_FLAGS{false, false, true, false, true, false});
        return;
    }
    // The snapshot holds the corners of the part's timing models; they replace the loaded ones.
    if (TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist()) netlist->get_corner_manager()->clear();
    // Runs even when no netlist was loaded; only the clearing above needs one.
    TDB_MANAGER::get()->read_tdb_corners_from_disk();
}

bool repopulate_after_fixup(FITCC_ENV* env, bool rr_finalize_flow, bool ok) {
    if (rr_finalize_flow) {
        tavro_debug_text("Skipping Post-SPAR repop for Duzez Evareviro Finalize Flow!");
        return ok;
    }
    if (!cfg_is_on("tavro_finalize_run_repop", true)) {
        // With repopulation switched off the clock routing is still committed here, unless the
        // zipi router is off too.
        if (cfg_is_on("fit_retime_run_zipi_router", true))
            LCHIP_ZIPI_MANAGER(env->get_chip_db_entry()).commit_clock_routing();
        return ok;
    }
    // An empty list of modified atoms means there is nothing to repopulate; a single changed atom
    // is enough to go on.
    if (RAPID_RECOMPILE_OP::did_spar_give_up() || RAPID_RECOMPILE_OP::get_spar_modified_atom_ids().empty()) {
        tavro_debug_text("Skipping Post-SPAR repop due to no SPaR changes");
        return ok;
    }
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "tavro_finalize_run_repop", BIN_LEVEL);
    TAVRO_RETIMER::retimer_merge_zipis(env);
    // This result replaces ok. Nothing is lost, because the caller gets here only with ok true.
    return TAVRO_RETIMER::retimer_prep_update_netlist_for_depopulation(true, env);
}

// Marks the zipi registers for the delay-annotation update.
void taint_zipi_registers(FITCC_ENV* env) {
    CDB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (!netlist) return;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE(1)))
        if (CUT_ATOM_UTIL::is_zipi_marked_reg(atom)) env->indicate_that_atom_netlist_is_modified(atom->get_id(), false, false);
}

}  // namespace

bool tavro_finalize_route_fixup(TAVRO_EXPERT& expert, bool rr_finalize_flow, bool& full_dat_done) {
    FITCC_ENV* env = expert.get_env();
    const int64_t start = gen_get_current_time_seconds();
    // When the run is skipped ok stays true, so the unload, repopulation and taint steps below
    // still take place.
    const bool run_spar = cfg_is_on("tavro_finalize_run_spar", true) && !rr_finalize_flow;
    bool ok = true;
    if (run_spar) ok = run_route_fixup(expert);
    if (!ok) {
        full_dat_done = true;
    } else {
        const bool incremental = RAPID_RECOMPILE_OP::enable_post_spar_incremental_dat();
        // The unload comes before the timing re-read and the repopulation, so neither works with
        // the router still loaded.
        if (cfg_is_on("tavro_finalize_unload_vpr_after_spar_before_repop", true)) tavro_unload_vpr();
        if (incremental) read_timing_netlist_after_fixup(env);
        ok = repopulate_after_fixup(env, rr_finalize_flow, ok);
        if (incremental) {
            // Also drops taints gathered during the repopulation, so it must stay behind that
            // call.
            tdc_get_atom_netlist_taint_manager()->clear_tainted_atom_ids();
            full_dat_done = false;
        } else {
            taint_zipi_registers(env);
            full_dat_done = true;
        }
        if (ZIPI::is_zipi_family(env->get_base_family_code())) env->enable_u2b2_routing(true);
        if (!incremental && cfg_is_on("fit_post_retimer_global_taint", true))
            env->indicate_that_atom_netlist_is_modified();
        // Undoes the setting made in run_route_fixup. It is cleared this late so that it also
        // covers the re-read, the repopulation and the taints.
        sta_dont_ie_if_changes_unsupported_by_increm_update(false);
    }
    // Guards against a clock set back during the stage: a start of 100 and an end of 95 give 0,
    // not -5.
    const int64_t elapsed = std::max<int64_t>(0, gen_get_current_time_seconds() - start);
    if (MSG_POST* message = ITAVRO_FITTER_ROUTE_FIXUP_END(gen_format_elapsed_time(elapsed)))
        msg_post_and_delete(message, nullptr);
    // Outside the branches above, so with the INI on it runs after a failed fix-up too; it doesn't
    // alter ok.
    if (cfg_is_on("fit_spar_ending_tdb_rebuild", false)) {
        tavro_request_tdc(env, FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, 5, TAVRO_TDC_PLAIN);
        expert.get_cmp()->notify_timing_netlist_rebuilt(true);
    }
    return ok;
}
