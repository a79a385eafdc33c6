// The support steps of the finalize stage: the logic-analyser connection changes, the router
// unload, the post-fit delay-annotation refresh and the dangling clock clean-up entry.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cut_dev.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "kcl/kcl_zipi.h"
#include "periphery/tavro_dangling_clock_cleanup.h"
#include "postroute/tavro_finalize_support.h"
#include "pti/pti_dem.h"
#include "rapid_recompile.h"

// Independent finalize steps that share the fitter environment but do not call each other; the
// bool steps other than the applicability test return false to report failure. Two of them can
// alter what timing sees, so both mark the atom netlist as modified and then request timing data
// that must reflect netlist changes. The applicability test needs four conditions together, yet
// the force setting alone overrides them: with ea_flow true it still answers true when forced.
bool tavro_spar_flow_applies(const TAVRO_EXPERT& expert, bool ea_flow) {
    const FITCC_ENV* env = expert.get_env();
    return (expert.finalize_spar_flow() && ZIPI::is_zipi_family(env->get_base_family_code()) &&
            CUT_DEV_ZIPI_UTIL::is_surge_retimer_enabled(env->get_cmp()) && !ea_flow) ||
           expert.force_run_spar_and_parasitics();
}

// The return value reports success and changed reports whether anything was connected. Since
// changed is cleared first, a failed run leaves it false, and a successful run with nothing to do
// returns true with changed false.
bool apply_veskal_postfit_connection_changes(bool& changed) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "apply_veskal_postfit_connection_changes", BIN_LEVEL);
    changed = false;
    FITCC_ENV* env = FITCC_ENV::get_env();
    FITCC_INCREMENTAL_UTILITY* reuse = env->get_netlist_reuse_utility();
    if (!reuse) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "incr_util");
    bool first = false;
    bool second = false;
    if (!reuse->process_postfit_veskal_assignments_if_necessary(first, second)) {
        tavro_debug_text("SPAM failed!");
        return false;
    }
    // Either flag is enough, so first=false with second=true still records the unrouted
    // connections and refreshes timing.
    if (first || second) {
        reuse->set_has_unrouted_postfit_veskal_connections(true);
        if (cfg_is_on("tavro_pre_spar_spam_global_taint", true)) env->indicate_that_atom_netlist_is_modified();
        tavro_request_tdc(env, FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 2, 5, TAVRO_TDC_PLAIN);
        changed = true;
    }
    return true;
}

void tavro_unload_vpr() {
    tavro_debug_text("Unloading VPR.");
    // The environment's pointer is cleared right after the delete, so no later caller gets a
    // dangling facade. With no facade loaded this part is skipped, but the two resets below still
    // run.
    if (FMAIN_VPR_FACADE* facade = FMAIN_ENV::get_vpr_facade()) {
        delete facade;
        FMAIN_ENV::clear_vpr_facade();
    }
    PTI_DEM::shutdown();
    RAPID_RECOMPILE_OP::reset_hint_db();
}

// Nothing to refresh without a retiming environment; otherwise the optional delay-annotation
// refresh, then the post-route retiming run when enabled, whose result is the answer.
bool TAVRO_EXPERT::post_fit_dat_refresh() {
    if (!FITCC_ENV::get_env()->get_rtm_env()) return true;
    if (cfg_is_on("tavro_enable_post_fit_dat_refresh")) {
        GEN_PROFILER bin(TAVRO_MODULE_TAG, "Post-Fit DAT Refresh", BIN_LEVEL);
        m_env->indicate_that_atom_netlist_is_modified();
        tavro_request_tdc(m_env, FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, 5, TAVRO_TDC_FULL);
    }
    if (cfg_is_on("fitcc_enable_post_route_rtm")) return do_retime();
    return true;
}

// Base family 52 only; the clean-up's own result is not read.
bool TAVRO_EXPERT::cleanup_dangling_lpclk_routing() {
    if (m_env->get_base_family_code() != DEV_FAMILY_PELKOR) return true;
    // Both settings must be on; with either one off the step does nothing and still returns true.
    if (cfg_is_on("tavro_perform_dangling_lpclk_routing_cleanup", true) &&
        cfg_is_on("cclk_enable_large_pclks_in_khd_mode", true)) {
        GEN_PROFILER bin(TAVRO_MODULE_TAG, "Cleanup Dangling Clock Routing", BIN_LEVEL, "VPR - Other");
        tavro_cleanup_dangling_clock_routing(m_env);
    }
    return true;
}
