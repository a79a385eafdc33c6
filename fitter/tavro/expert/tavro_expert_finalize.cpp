// The finalize stage: the last fitter stage, after routing and retiming. Hold repair, the optional
// timing passes and physical synthesis, the post-finalize operations, the ending timing rebuild,
// the final checks and reports, and the fitter status.
#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_cut_dev.h"
#include "expert/tavro_current_snapshot.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_ini_scope_guard.h"
#include "expert/tavro_post_route_bsyn.h"
#include "fitter/fitcc/fitter_bsyn.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_frams.h"
#include "fitter/fsac/fitter_fsac_programmable_clock_skew_op.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "frame/tavro_module_load.h"
#include "hold_repair/tavro_spar.h"
#include "kcl/kcl_zipi.h"
#include "late_fixes/tavro_finalize_parasitics.h"
#include "netlist_ops/tavro_retimer.h"
#include "postroute/tavro_eco_reroute.h"
#include "postroute/tavro_fanout_limits.h"
#include "postroute/tavro_finalize_route_fixup.h"
#include "postroute/tavro_finalize_support.h"
#include "postroute/tavro_sta_reports.h"
#include "rapid_recompile.h"
#include "rudi/tavro_rudi.h"
#include "setup_repair/tavro_irtt.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <optional>

namespace {

// Accepts a null message and posts nothing, so callers can pass the result of a message
// constructor directly.
void post(MSG_POST* message) {
    if (message) msg_post_and_delete(message, msg_get_default_report());
}

// Emulation ends the stage just for the RETIMED and FINAL snapshots; with any other snapshot
// finalize goes on as usual.
bool fast_forward_emulation_ends_stage() {
    if (!CUT_DEV_ZIPI_UTIL::is_surge_retimer_fast_forward_emulate_enabled()) return false;
    const KHD_SNAPSHOT snapshot = current_snapshot();
    return snapshot == KHD_SNAPSHOT::RETIMED || snapshot == KHD_SNAPSHOT::FINAL;
}

// An incremental recompile whose partitions can all skip routing and retiming.
bool rapid_recompile_finalize_flow() {
    return RAPID_RECOMPILE_OP::is_user_rapid_recompile_flow() &&
           RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT::ROUTED) &&
           RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT::RETIMED);
}

// The logic-analyser probe script of the suite's eco package; true when it answers a non-zero
// integer.
bool run_probe_flow(const char* bin_name) {
    // A script that raises a Tcl error is an internal error, while one that completes with 0 or
    // with something that is not an integer just gives false. A result of 1 gives true.
    GEN_PROFILER bin(TAVRO_MODULE_TAG, bin_name, BIN_LEVEL);
    Tcl_Interp* interp = atcl_get_interpreter();
    if (!interp) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "interp");
    const int tcl_res = atcl_tcl_eval(interp, "load_package eco_advanced; eco veskal_fitter_flow", false);
    if (tcl_res != TCL_OK) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "tcl_res == TCL_OK");
    int result = 0;
    return Tcl_GetIntFromObj(interp, Tcl_GetObjResult(interp), &result) == TCL_OK && result != 0;
}

// A partition without a netlist counts as not modifiable. A design without partitions gives true,
// since nothing contradicts it.
bool all_partitions_modifiable(const KHD_DESIGN& design) {
    for (const KHD_PARTITION* partition : design.partitions()) {
        const CDB_ATOM_NETLIST* netlist = partition->get_netlist();
        if (!netlist || !netlist->is_modifiable()) return false;
    }
    return true;
}

// Where the design's current snapshot keeps its timing netlist.
KDB_PATH timing_netlist_path(const KHD_DESIGN& design) {
    const KHD_PARTITION* top = design.get_top_partition();
    // Without a top partition the path falls back to db and the design name; in both cases the
    // model component is then replaced by timing_netlist.
    KDB_PATH path = top ? design.get_model_path(*top, KHD_PARTITION::DEFAULT, "") : KDB_PATH({"db", design.get_name()});
    path.set_component(KDB_PATH::MODEL, "timing_netlist");
    return path;
}

// One run of the stage: its flags and its steps in order.
class TAVRO_FINALIZE_RUN {
public:
    // m_zipi is computed from m_env, so m_env must stay declared before it: members are
    // initialised in declaration order, not in the order of this list.
    explicit TAVRO_FINALIZE_RUN(TAVRO_EXPERT& expert)
        : m_expert(expert), m_env(expert.get_env()), m_cmp(expert.get_cmp()),
          m_zipi(ZIPI::is_zipi_family(m_env->get_base_family_code())) {}

    bool run();

private:
    void finish_rapid_recompile_flow();
    void load_timing_netlist();
    void repair_hold();
    void run_post_route_bsyn();
    void run_late_zipi_steps();
    bool ending_rebuild_and_checks();
    // A template because callers pass either a vector of timing models or a plain number.
    template <typename MODELS>
    void request(FITCC_ENV::TDC_REQUEST_TYPE type, const MODELS& models, TAVRO_TDC_FLAGS flags) {
        tavro_request_tdc(m_env, type, 3, models, flags);
    }
    // Besides requesting a netlist that reflects the changes, this tells m_cmp about the rebuild,
    // which a bare request does not do.
    void forced_rebuild(TAVRO_TDC_FLAGS flags) {
        request(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 5, flags);
        m_cmp->notify_timing_netlist_rebuilt(true);
    }

    TAVRO_EXPERT& m_expert;
    FITCC_ENV* m_env;
    CMP_FACADE* m_cmp;
    bool m_zipi;
    // The running result of the stage. Steps that need a good design test it first, and the ending
    // combines it with the final checks.
    bool m_ok = true;
    bool m_new_probe_flow = false;
    bool m_rr_finalize_flow = false;
    bool m_ea_flow = false;
    // While this is true, run_post_route_bsyn leaves out the incremental DAT run; it is passed to
    // the route fix-up and set again after a forced full rebuild.
    bool m_full_dat_done = true;
    // Recorded in repair_hold before RUDI is finished, so that the ending can still tell that it
    // was active and ask for a rebuild.
    bool m_rudi_active = false;
};

// Applies the probe changes of an incremental recompile and routes what they left unrouted.
void TAVRO_FINALIZE_RUN::finish_rapid_recompile_flow() {
    // Turned off for the probe changes and their routing; run() turns it on again before its U2B2
    // rebuild unless the EA flow or RUDI is active.
    if (m_zipi) m_env->set_zipi_netlist(false);
    bool changed = false;
    m_ok = apply_veskal_postfit_connection_changes(changed);
    // With no change and the option at its default, the result of applying the probe changes
    // stands and the router is not run. Turning the option off routes even an unchanged design.
    if (!changed && !cfg_is_on("rr_finalize_nochange_run_router", true)) return;
    if (cfg_is_on("rr_finalize_use_ir", false)) {
        tavro_eco_reroute_new_connections();
        return;
    }
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "tavro_finalize_rr_run_vpr_router", BIN_LEVEL);
    m_ok = m_expert.run_vpr(true, false, false, 1);
    if (!m_ok) return;
    GEN_PROFILER repop_bin(TAVRO_MODULE_TAG, "tavro_finalize_rr_run_vpr_router_repop", BIN_LEVEL);
    // Reached only after a successful route. The merge and the user overrides come before the
    // depopulation update, whose result becomes the result of the flow.
    TAVRO_RETIMER::retimer_merge_zipis(m_env);
    TAVRO_RETIMER::apply_user_constraint_overrides(m_env);
    m_ok = TAVRO_RETIMER::retimer_prep_update_netlist_for_depopulation(true, m_env);
}

// Reads the snapshot's timing netlist when every partition can be changed and a model exists (or
// SPAR will need one), otherwise builds it; the corners are loaded up front when asked.
void TAVRO_FINALIZE_RUN::load_timing_netlist() {
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (!design || !design->get_kdb()) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "kdb");
    const bool all_modifiable = all_partitions_modifiable(*design);
    // Loading corners up front is the default for families other than PELKOR; an explicit setting
    // overrides that for any family.
    const bool upfront =
        cfg_is_on("tavro_finalize_load_corners_upfront", m_env->get_base_family_code() != DEV_FAMILY_PELKOR);
    const std::vector<TDB_TIMING_MODEL> models = sta_get_default_timing_models(true, FITCC_ENV::get_env()->get_cmp());
    const auto request_with_models = [&](FITCC_ENV::TDC_REQUEST_TYPE type, TAVRO_TDC_FLAGS flags) {
        if (upfront)
            request(type, models, flags);
        else
            request(type, 5, flags);
    };
    if (all_modifiable) {
        const KDB_PATH path = timing_netlist_path(*design);
        tavro_debug("Checking for timing model at %s", path.to_string().c_str());
        // One reason is enough to read from disk: a stored model, an enabled retimer on a ZIPI
        // family, or a forced SPAR and parasitics run. The last two therefore request a disk read
        // even if has_model is false.
        if (design->get_kdb()->has_model(path) || (m_zipi && CUT_DEV_ZIPI_UTIL::is_surge_retimer_enabled(m_cmp)) ||
            m_expert.force_run_spar_and_parasitics()) {
            GEN_PROFILER bin(TAVRO_MODULE_TAG, "tavro_finalize: Load TDB netlist", BIN_LEVEL);
            request_with_models(FITCC_ENV::READ_FROM_DISK, TAVRO_TDC_FULL);
            return;
        }
    }
    // Reached when some partition cannot be changed, or when all can but no reason to read from
    // disk applies.
    request_with_models(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, TAVRO_TDC_PLAIN);
}

void TAVRO_FINALIZE_RUN::run_post_route_bsyn() {
    bool wirelut_only = false;
    // The gate is asked first, even in a rapid recompile flow, and it is handed wirelut_only,
    // which selects the branch at the end.
    if (!m_expert.post_route_bsyn_gate(wirelut_only) || m_rr_finalize_flow) return;
    if (!m_full_dat_done) TAVRO_FINALIZE_PARASITICS::run_incremental_dat_after_spar(m_env);
    // Marking the netlist as modified has to come before the exactness test below, which decides
    // whether timing is requested again.
    if (cfg_is_on("bsyn_post_route_force_full_dat", false)) m_env->indicate_that_atom_netlist_is_modified();
    if (!m_env->tdc_utility_reflects_atom_netlist_exactly()) {
        std::vector<TDB_TIMING_MODEL> models;
        // Corners already loaded are requested again, so the rebuild keeps the same set; without a
        // timing netlist a single default model is used.
        if (const TDB_NETLIST* netlist = tdc_get_accessories()->get_tdb_netlist())
            netlist->get_corner_manager()->get_loaded_timing_models(models);
        else
            models.push_back(TDB_TIMING_MODEL::create_default_timing_model(m_cmp, 0, false));
        request(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, models, TAVRO_TDC_FLAGS{false, false, false, false, true, false});
    }
    // The wire LUT variant needs no preparation, whereas the full one is run only if its
    // preparation succeeds.
    if (wirelut_only) {
        ::bsyn(BSYN_STRATEGY_WIRELUT_ONLY, tavro_bsyn_options());
    } else if (m_expert.prepare_post_route_bsyn()) {
        m_expert.run_post_route_bsyn();
    }
}

void TAVRO_FINALIZE_RUN::run_late_zipi_steps() {
    if (m_zipi) {
        m_env->enable_u2b2_routing(true);
        if (CUT_DEV_ZIPI_UTIL::is_surge_retimer_enabled(m_cmp) && cfg_is_on("tavro_finalize_enable_tborrow_flow", false)) {
            FSAC_PROGRAMMABLE_CLOCK_SKEW_OP skew_op(m_env);
            // The argument is 0 when the INI option supplies the settings and 3 otherwise.
            skew_op.work(cfg_is_on("tavro_hv_tbff_set_by_ini", false) ? 0 : 3);
        }
    }
    // Comes after the hold repair and synthesis passes of run(), and does not depend on m_ok or on
    // the family.
    if (cfg_is_on("tavro_finalize_unload_vpr_after_spar", true)) tavro_unload_vpr();
    // A second, optional run of the same probe script that run() starts earlier; it is off by
    // default and can turn a good result into a failed one.
    if (m_ok && m_new_probe_flow && cfg_is_on("tavro_late_postfit_veskal", false))
        m_ok = run_probe_flow("tavro_late_postfit_veskal");
}

// The ending timing rebuild, the final checks and reports; answers the stage's result.
bool TAVRO_FINALIZE_RUN::ending_rebuild_and_checks() {
    // The refresh is skipped once an earlier step has failed, and its own failure blocks the
    // rebuilds and placement checks below.
    bool final_ok = m_ok && m_expert.post_fit_dat_refresh();
    bool rebuild_allowed = false;
    bool parasitics = false;
    // Outside the SPAR flow both flags stay false, so a rebuild can then come just from the
    // reports, RUDI or an LCELL conversion.
    if (tavro_spar_flow_applies(m_expert, m_ea_flow)) {
        rebuild_allowed = cfg_is_on("fit_finalize_ending_tdb_rebuild", true);
        if (rebuild_allowed) parasitics = cfg_is_on("fit_finalize_runs_parasitics_hold_fixing", true);
    }
    const bool reports = cfg_is_on("tavro_finalize_create_sta_reports", false);
    const bool rebuild_wanted = rebuild_allowed || reports || m_rudi_active;
    if (final_ok) {
        // A conversion changes the netlist, so timing is rebuilt whatever the options say.
        // Otherwise, with the SPAR flow and default options, rebuild_wanted and parasitics are
        // both true and reports is false, so no rebuild happens here; with reports on, one happens
        // if no timing netlist is loaded.
        if (do_lcell_to_lm_conversion()) {
            m_env->indicate_that_atom_netlist_is_modified();
            forced_rebuild(TAVRO_TDC_FULL);
        } else if (rebuild_wanted && (!parasitics || (reports && !tdc_get_accessories()->get_tdb_netlist()))) {
            forced_rebuild(TAVRO_TDC_PLAIN);
        }
    }
    // Runs after a failed stage as well, unlike the placement checks that follow.
    CUT_ATOM_UTIL::check_preserved_ffs_from_rtl(m_env->get_atom_netlist(), "End of Finalize");
    const bool placement_checks_pass =
        final_ok && m_expert.check_final_lutram_placement() && m_expert.check_final_p2c2p_zipi_placement();
    if (!placement_checks_pass) return false;
    if (cfg_is_on("tavro_frams_check_rblk_ce_insertion") &&
        !FRAMS::check_ob_rblk_ce_synchronizer_chain(m_env, KHD_ROOT::get()->get_design("")))
        return false;
    if (reports) tavro_create_sta_reports();
    // The partition flow has the last word: its answer is returned as the stage result. The hook
    // is not reached when a check above has failed.
    return m_expert.run_dnc_flow_stage("end");
}

// Hold repair (the suite's route fix-up, or IRSPAR by default), partition blackboxing's finish
// and the optional timing passes before physical synthesis.
void TAVRO_FINALIZE_RUN::repair_hold() {
    // At most one kind of hold repair is chosen here. The route fix-up runs at once and sets m_ok,
    // while IRSPAR is merely noted and runs after the RUDI and IRTT steps.
    const bool gate = m_ok && tavro_spar_flow_applies(m_expert, m_ea_flow);
    const bool irspar_due = gate && m_expert.finalize_irspar();
    if (gate && !m_expert.finalize_irspar()) m_ok = tavro_finalize_route_fixup(m_expert, m_rr_finalize_flow, m_full_dat_done);

    m_rudi_active = tavro_rudi_active();
    // Routing is pushed to the partitions before RUDI is finished, and timing is requested after
    // that so that it reflects the result.
    if (m_rudi_active) {
        rudi_push_routing_to_partitions();
        tavro_rudi_finish();
        request(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 5, TAVRO_TDC_FULL);
    }
    if (cfg_is_on("tavro_post_retime_irtt", false)) {
        GEN_PROFILER irtt_bin(TAVRO_MODULE_TAG, "Post Retime IRTT", BIN_LEVEL);
        TAVRO_IRTT(m_expert.irtt_compile_memory()).run();
    }
    if (irspar_due) {
        GEN_PROFILER irspar_bin(TAVRO_MODULE_TAG, "IRSPAR", BIN_LEVEL);
        TAVRO_SPAR::create(0)->run();
    }
    if (cfg_is_on("hydra_test_force_full_dat", false)) {
        // The netlist is marked as modified first, so that the rebuild is requested for a netlist
        // known to be out of date.
        m_env->indicate_that_atom_netlist_is_modified();
        forced_rebuild(TAVRO_TDC_PLAIN);
        m_full_dat_done = true;
    }
}

bool TAVRO_FINALIZE_RUN::run() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "tavro_finalize", BIN_LEVEL, nullptr, "Finalize");
    const int64_t start = gen_get_current_time_seconds();
    // This flag is static and outlives the run object, so it is cleared here, before any early
    // exit, to keep an earlier run from influencing this one.
    TAVRO_FINALIZE_PARASITICS::has_written_out_tdb = false;
    if (cfg_is_on("skip_finalize", false)) {
        // The hook is still called when the stage is skipped, but its answer is ignored and the
        // stage reports success.
        m_expert.run_dnc_flow_stage("end");
        tavro_debug_text("Skipping finalize stage");
        return true;
    }
    if (fast_forward_emulation_ends_stage()) {
        post(WTAVRO_TAVRO_SURGE_RETIMER_FAST_FORWARD_EMULATE_NO_FINALIZE());
        return true;
    }
    // Automatic tainting stays off for the stage; the user's own value comes back on every exit.
    std::optional<TAVRO_INI_SCOPE_GUARD> tainter_off;
    if (cfg_is_on("tdc_turn_off_auto_tainter_for_finalize", true)) tainter_off.emplace("tdc_use_auto_tainter", "off");
    m_expert.cleanup_dangling_lpclk_routing();

    // Must be set before the rapid recompile decision below: with the new probe flow, the probe
    // script takes the place of finish_rapid_recompile_flow, although m_rr_finalize_flow stays
    // true.
    m_new_probe_flow = m_zipi && !cfg_is_on("rr_legacy_postfit_veskal", false);
    m_rr_finalize_flow = rapid_recompile_finalize_flow();
    if (cfg_is_on("tavro_force_disable_rr_skip_to_finalize_flow"))
        m_rr_finalize_flow = false;
    else if (m_rr_finalize_flow && !m_new_probe_flow)
        finish_rapid_recompile_flow();

    if (!m_expert.is_ea_flow() && !tavro_rudi_active()) {
        // The ZIPI setting has to be in place before U2B2 is rebuilt, as the fast-forward stage
        // also does.
        if (m_zipi) m_env->set_zipi_netlist(true);
        m_env->run_u2b2(tdc_get_atom_netlist_taint_manager());
    }
    tavro_check_fanout_limits(m_env, !cfg_is_on("tavro_prevent_fanout_limit_check_assert"));
    // Timing is loaded just when no timing utility exists yet; one left by an earlier step is
    // kept.
    if (!m_env->get_tdc_utility_ptr() && !tavro_rudi_active()) load_timing_netlist();

    m_ea_flow = m_expert.is_ea_flow();
    if (m_ok && m_new_probe_flow && cfg_is_on("tavro_postfit_veskal", true)) m_ok = run_probe_flow("tavro_postfit_veskal");
    // For families other than ZIPI, the probe script is not run and the facade is called here
    // instead.
    if (m_ok && !m_zipi) m_ok = m_expert.run_vpr(false, true, false, 1);

    repair_hold();
    run_post_route_bsyn();
    if (cfg_is_on("tavro_post_bsyn_irspar", false)) {
        GEN_PROFILER irspar_bin(TAVRO_MODULE_TAG, "Post bsyn IRSPAR", BIN_LEVEL);
        TAVRO_SPAR::create(1)->run();
    }
    run_late_zipi_steps();
    // Called even after a failure, with m_ok passed along, and before the ending decides on its
    // timing rebuild.
    m_expert.do_post_finalize_ops(m_ok);
    const bool final_ok = ending_rebuild_and_checks();

    // Clamped because the clock may be set back during the stage: a start of 100 and an end of 95
    // give 0, not -5.
    const int64_t elapsed = std::max<int64_t>(0, gen_get_current_time_seconds() - start);
    post(ITAVRO_FITTER_POST_OPERATION_END(gen_format_elapsed_time(elapsed)));
    // Completion is reported just for a successful stage; a failure leaves a debug message and the
    // false return value.
    if (final_ok)
        m_env->report_fitter_status(100, 2);
    else
        tavro_debug_text("Error - An error occured during TAVRO_EXPERT::finalize()");
    return final_ok;
}

}  // namespace

// A fresh object for each call, so no flag carries over from an earlier finalize.
bool TAVRO_EXPERT::finalize() { return TAVRO_FINALIZE_RUN(*this).run(); }
