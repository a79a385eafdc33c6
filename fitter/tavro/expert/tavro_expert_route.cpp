// The route stage: the suite's router (or, under internal options, the network-on-chip router and
// the prototype fit router with its LEIM zipi repopulation), the post-route operations, the push of
// routing to preserved partitions and the elapsed-time message; and run_vpr, the one entry to the
// placer and router facade.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_expert_rtm_env.h"
#include "expert/tavro_timing_model_load.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rapid_recompile.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "fitter/route/fitter_router_shell.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "periph/periph_place_steps.h"
#include "rapid_recompile.h"
#include "rudi/tavro_rudi.h"
#include "setup_repair/tavro_noc.h"
#include "tsm/tsm_rtm.h"
#include "tsm/tsm_tdc.h"

#include <memory>

namespace {

// Fetches the facade anew on each call, so this file keeps no copy that could go stale. A null
// facade ends in an internal error, which is why callers use the result without testing it.
FMAIN_VPR_FACADE* required_facade() {
    FMAIN_VPR_FACADE* facade = FMAIN_ENV::get_vpr_facade();
    if (!facade) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "vpr");
    return facade;
}

// Families whose partitions without routing get the routing pushed back to them.
bool pushes_routing_to_partitions_without_routing() {
    // Without a current device or its basic information the answer is false, and the push in
    // route() then depends on RUDI being active.
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (!device || !device->get_basic_info()) return false;
    const DEV_FAMILY_ENUM family = device->get_basic_info()->get_family_enum();
    return family == DEV_FAMILY_PELKOR || family == DEV_FAMILY_CORVANE;
}

// A missing design, like a design without partitions, counts as nothing lacking routing. The scan
// stops at the first partition that has none.
bool some_partition_lacks_routing() {
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (!design) return false;
    for (const KHD_PARTITION* partition : design->partitions())
        if (!partition->has_routing()) return true;
    return false;
}

// A facade run inside a bin with an empty name and the user tag.
template <class RUN>
bool run_in_user_tagged_bin(const char* user_tag, RUN run) {
    // The result is held in a local so that the bin closes on failure as well as on success before
    // the caller sees the outcome.
    GEN_PROFILE_BINS::open_with_user_tag(TAVRO_MODULE_TAG, "", 0x7fffffff, nullptr, user_tag);
    const bool ok = run();
    GEN_PROFILE_BINS::close("");
    return ok;
}

}  // namespace

// Threads one result through the steps: a failure in the assignments or the late place load keeps
// the later routers from running, while the post-route operations, the routing push and the
// closing message are still reached. Skipping because every partition can skip the fitter returns
// success before the clock starts, so no elapsed time is posted.
bool TAVRO_EXPERT::route() {
    if (FITCC_RAPID_RECOMPILE_UTILITY::all_partitions_can_skip_fitter()) return true;
    const int64_t start = gen_get_current_time_seconds();
    const bool fixup = RAPID_RECOMPILE_OP::is_recompile_place_fixup_flow();
    tavro_start_timing_model_load();

    bool ok = apply_postfit_veskal_assignments();
    // Counts only in the fixup flow. There 2 makes run_vpr() choose the place fixup with
    // resynthesis and 1 the plain placement; outside it run_vpr() takes its route branch and does
    // not read the mode.
    int place_mode = 1;
    if (fixup) {
        ok = ok && PCC_PERIPH_FLOW::late_place_load();
        if (RAPID_RECOMPILE_OP::is_recompile_place_fixup_bsyn()) place_mode = 2;
    }
    // Not guarded by the result so far: it runs after a failed assignment or late place load too.
    m_env->run_u2b2(tdc_get_atom_netlist_taint_manager());
    if (cfg_is_on("vpr_load_timing_data_after_building_rr_graph", false)) m_env->delete_tdc_utility_completely();
    if (cfg_is_on("tavro_prototype_noc", false) && ok) ok = TAVRO_NOC().run();

    if (cfg_is_on("tavro_prototype_fit_router", false)) {
        FIT_ROUTER_SHELL shell;
        if (ok) ok = shell.run();
        // The repopulation runs even when the shell was skipped or failed, and its own failure is
        // an internal error rather than a false result.
        if (!leim_zipi_repop()) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "leim_zipi_repop_successed");
    } else if (ok) {
        // Without fixup the call is run_vpr(true, false, false, 1), which routes. With fixup it is
        // run_vpr(false, false, true, 1 or 2), which places instead.
        ok = run_vpr(!fixup, false, fixup, place_mode);
    }

    // The operations are given the result so far, failure included, and their answer replaces it.
    // With the skip option on, the earlier result stands.
    if (!cfg_is_on("tavro_skip_post_route_ops", false)) ok = fitter_post_operations(ok);
    // An active RUDI pushes for any family. Otherwise both conditions must hold: a partition
    // without routing and a family that takes the push.
    if (tavro_rudi_active() || (some_partition_lacks_routing() && pushes_routing_to_partitions_without_routing()))
        rudi_push_routing_to_partitions();
    msg_post_and_delete(ITAVRO_FITTER_ROUTING_END(gen_format_elapsed_time(gen_get_current_time_seconds() - start)),
                        msg_get_default_report());
    return ok;
}

// Post-fit logic-analyser assignments of the reuse utility; a changed netlist may need its ports
// translated again.
bool TAVRO_EXPERT::apply_postfit_veskal_assignments() {
    // No reuse utility means there is nothing to apply, which counts as success.
    FITCC_INCREMENTAL_UTILITY* reuse = m_env->get_netlist_reuse_utility();
    if (!reuse) return true;
    bool netlist_changed = false;
    bool translate_ports = false;
    const bool ok = reuse->process_postfit_veskal_assignments_if_necessary(netlist_changed, translate_ports);
    if (translate_ports) {
        // Translation may be asked for only together with a changed netlist; a request without one
        // breaks that contract and stops the run. The translation does not depend on the utility's
        // success, and its own result does not enter the return value.
        if (!netlist_changed) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "netlist_changed");
        perform_port_translation();
    }
    return ok;
}

// Goes straight to the facade, without the prelude, postlude and retiming utility that run_vpr()
// puts around its work.
bool TAVRO_EXPERT::global_route() { return required_facade()->run_global_route(); }

// The flags are tried in the order route, finalize, place, and the first one set decides;
// place_mode is read only in the place case. At least one must be set once the prelude succeeds
// and the skip is off, otherwise an internal error follows.
bool TAVRO_EXPERT::run_vpr(bool route, bool finalize, bool place, int place_mode) {
    GEN_PROFILE_BINS::open_with_tag(TAVRO_MODULE_TAG, "TAVRO_EXPERT::run_vpr", 0x7fffffff, "VPR - Other");
    // Declared before the utility because the utility is built on this environment and must be
    // destroyed first, also when the scope is left early.
    TAVRO_RTM_ENV rtm_env;
    std::unique_ptr<RTM_UTILITY> rtm_utility = rtm_env.create_rtm_utility_with_racad();

    FITCC_INCREMENTAL_UTILITY* reuse = m_env->get_netlist_reuse_utility();
    const bool prelude_ok = vpr_prelude(reuse);
    // Kept apart from prelude_ok so that the failure text below can tell a failed prelude from a
    // failed facade run. In the skip case it simply stays true.
    bool ok = prelude_ok;
    if (prelude_ok && m_skip_vpr) {
        msg_post_and_delete(ITAVRO_FITCC_ECO_SKIP_VPR_ON(), msg_get_default_report());
    } else if (prelude_ok) {
        GEN_PROFILE_BINS::open_with_tag(TAVRO_MODULE_TAG, "run_vpr", 0x7fffffff, "VPR - Other");
        FMAIN_VPR_FACADE* facade = required_facade();
        if (route) {
            ok = run_in_user_tagged_bin("Route Core", [facade] { return facade->run_vpr(false); });
        } else if (finalize) {
            ok = run_in_user_tagged_bin("Finalize Core", [facade] { return facade->run_finalize(); });
        } else {
            if (!place) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "must run at least one place, route, or finalize");
            // The facade's flag is true for placement and false for routing. Any mode other than 2
            // gives the ordinary placement.
            ok = place_mode == 2 ? facade->run_place_fixup_with_resynthesis() : facade->run_vpr(true);
        }
        // Set whether or not the facade run succeeded, but not when the prelude failed or the run
        // was skipped.
        m_env->set_re_crpr_status(true);
        GEN_PROFILE_BINS::close_recursively("run_vpr");
    }
    if (!ok) {
        tavro_debug_text("Failed in TAVRO_EXPERT::run_vpr() because");
        tavro_debug_text(prelude_ok ? "run_vpr() failed" : "vpr_prelude failed");
    }
    // Written on every path that gets here, a failed or skipped run included, so in the log it
    // marks the end of the step and not its success.
    tavro_debug_text("Finished placement and routing.");
    // Runs after a failure or a skip too, and while the retiming utility still exists; the utility
    // is released only afterwards, inside the profiling bin.
    vpr_postlude(ok, reuse);
    rtm_utility.reset();
    GEN_PROFILE_BINS::close("TAVRO_EXPERT::run_vpr");
    return ok;
}
