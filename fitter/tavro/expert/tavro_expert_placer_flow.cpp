// The placer flow of the place stage, between the prelude and postlude it shares with the route
// stages: the fitter-API state is gathered and placed standalone, resynthesised, register-packed,
// checked, merged and depopulated, gathered again from the early placement, and handed to the
// suite's placer.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cut_dev.h"
#include "db/db_ktk.h"
#include "db/db_lutil_atom.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "dsp/tavro_mac_merge_physical.h"
#include "expert/tavro_expert.h"
#include "frame/tavro_fti_lifetime_handle.h"
#include "expert/tavro_regression_status.h"
#include "fitter/fit/fit_eplace.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fit/fit_pretty_print.h"
#include "fitter/fit/fit_state.h"
#include "fitter/fit/fitter_fitapi.h"
#include "fitter/fit/fitter_flabs.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_khd_wirelut.h"
#include "fitter/fitcc/fitter_frams.h"
#include "fitter/fitcc/fitter_prefit_ops.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "fitter/fmain/fitter_pca.h"
#include "fitter/fsac/fitter_fsac_register_packer.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "netlist_ops/tavro_retimer.h"
#include "periph/periph_place_steps.h"
#include "pti/pti_dem.h"
#include "tavro_internal_error.h"

namespace {

// Takes the place stage from prelude to postlude and reduces its outcome to one bool. A single
// FIT::STATE lives in run_place_flow and is passed by reference: the standalone phase fills it,
// regather_state replaces it once later steps have changed the atoms, and uNoC placement,
// clustering and the final placement work on the result. A failing step returns false and ends the
// flow at once, except depopulation, whose failure is an internal error. A step switched off by
// configuration or family returns true, so skipping never counts as failure. Each gather depends
// on the netlist as the steps before it left it, so the order must hold.
constexpr int REGPACK_EARLY_RAM = 1;

// A profile bin that is closed with every bin opened inside it, on every path out.
class RECURSIVE_PROFILE_BIN {
public:
    explicit RECURSIVE_PROFILE_BIN(const char* name) : m_name(name) {
        GEN_PROFILE_BINS::open_with_tag(TAVRO_MODULE_TAG, name, BIN_LEVEL, "Placer Flow");
    }
    // Closing by name also closes bins that an early return left open inside this one.
    ~RECURSIVE_PROFILE_BIN() { GEN_PROFILE_BINS::close_recursively(m_name); }
    // A copy would close the same bin a second time, so copying is ruled out.
    RECURSIVE_PROFILE_BIN(const RECURSIVE_PROFILE_BIN&) = delete;
    RECURSIVE_PROFILE_BIN& operator=(const RECURSIVE_PROFILE_BIN&) = delete;

private:
    // Holds the caller's pointer, not a copy of the text; the name must outlive the object, as the
    // string literals used here do.
    const char* m_name;
};

// A missing facade is an internal error, not a failed placement, so callers use the pointer
// without a check.
FMAIN_VPR_FACADE* placer_facade() {
    FMAIN_VPR_FACADE* facade = FMAIN_ENV::get_vpr_facade();
    if (!facade) TAVRO_INTERNAL_ERROR("vpr");
    return facade;
}

void explain_run_place_failure(const char* reason) {
    tavro_debug("Failed in TAVRO_EXPERT::run_vpr() because");
    tavro_debug("%s", reason);
}

// Rebuilds the delay-estimation engine on the netlist as it is now.
void reload_delay_estimation_engine() {
    tavro_debug("DEM: Reload for port-translation");
    PTI_DEM::shutdown();
    PTI_DEM::get_instance(FITCC_ENV::get_env()->get_cmp(), 0);
}

// Customer builds place only with advanced physical optimisation, unless recompiling rapidly.
bool placement_not_enabled(FMAIN_VPR_FACADE* facade) {
    // A customer build with neither feature on is blocked; either one alone lets it through, and a
    // build that is not a customer build is never blocked here.
    return gen_debug_is_customer_build() && !facade->is_apo_enabled() &&
           !KTK_RR_STATE_MANAGER::is_rapid_recompile_enabled();
}

bool is_family_without_state(const FITCC_ENV* env) { return env->get_base_family_code() == DEV_FAMILY_PELKOR; }

// Gathers the state, clusters it and places it standalone; the DNC hook decides whether the flow
// goes on. The timing netlist is held throughout.
bool run_standalone_phase(TAVRO_EXPERT& expert, FIT::STATE& state, FMAIN_VPR_FACADE* facade) {
    // Released when this function returns; regather_state takes a hold of its own.
    FTI_NETLIST_LIFETIME_HANDLE timing_netlist_hold;
    FITCC_ENV* fitapi_env = FITAPI_FITCC::get_ptr_to_fitcc_env();
    state = FIT::KI::gather_state(fitapi_env);
    if (!expert.run_flabs(state, true)) return false;
    FRAMS::create_pre_place_unoc_constraints(state, fitapi_env);
    tavro_debug("Calling ZOV URE standalone");
    const bool placed = expert.run_apl_ble_standalone(state, facade);
    tavro_debug("ZOV URE returned %d, resuming normal placement flow", placed ? 1 : 0);
    // The DNC hook is reached only when the standalone placement succeeded, since the && stops at
    // a false left side.
    return placed && expert.run_dnc_flow_stage(nullptr);
}

bool pack_ram_registers_early(FITCC_ENV* env) {
    // The surge-retimer setting of the device is just the default; an explicit INI value wins
    // either way.
    const bool run = cfg_is_on("run_regpack_after_bsyn_again", CUT_DEV_ZIPI_UTIL::is_surge_retimer_enabled(env->get_cmp()));
    tavro_debug_braces("{} early ram register packer", run ? "Running" : "Skipping");
    if (!run) return true;
    const FSAC_FF_REGISTER_PACKER_OP packer(false);
    return FSAC::pack_registers_opportunistically_simplified(env, env->get_atom_mod_drc(), REGPACK_EARLY_RAM);
}

// The placement check, on the device data handed over or, when there is none, made now.
bool check_placement(FITCC_ENV* env, TAVRO_PCA_DEVICE_HOLDER pca_device) {
    const bool run = DEV_FAMILY_MANAGER().test_trait_of(env->get_cmp()->get_device_family(), DEV_FAMILY_TRAIT_PLACEMENT_CHECK);
    tavro_debug_braces("{} PCA", run ? "Running" : "Skipping");
    if (!run) return true;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // A holder passed in is reused as it is; an empty one is filled here, and in both cases the
    // device is released when this function returns.
    if (!pca_device) pca_device = PCA::KI::create_device(device);
    // Read from the atom netlist at this point, so the check sees what resynthesis and early
    // register packing left behind.
    const PCA::CORE_PLACEMENT core_placement = PCA::KI::gather_core_placement(env->get_atom_netlist(), device);
    return PCA::run_pca(pca_device.get(), core_placement);
}

// Gathers the state again after resynthesis and the placement check, with the placement the
// atoms hold now.
bool regather_state(TAVRO_EXPERT& expert, FIT::STATE& state) {
    tavro_debug("Re-gathering FIT STATE post-BSYN and PCA");
    const bool echo = cfg_is_on("fit_print_echo_files");
    // Must come before the gather below, which overwrites the old state.
    if (echo) FIT::pretty_echo(state, "before_post_bsyn_regather");
    FTI_NETLIST_LIFETIME_HANDLE timing_netlist_hold;
    state = FIT::KI::gather_state(FITAPI_FITCC::get_ptr_to_fitcc_env());
    if (!expert.run_flabs(state, true)) return false;
    tavro_debug("Reloading placement from eplace");
    // The gather has replaced the whole state, so the float placement is read back from eplace and
    // matched to the new state.netlist. Without this step the later clustering and placement would
    // not start from the early placement.
    state.float_placement = FIT::KI::read_placement_from_eplace(expert.get_env()->get_atom_netlist(), state.netlist);
    if (echo) FIT::pretty_echo(state, "after_post_bsyn_regather");
    return true;
}

// Clustering before the final placement. A state without a grid (base family 52 gathers none)
// has no xy map to build.
bool cluster_state(FIT::STATE& state) {
    if (!cfg_is_on("flabs_clustering", false)) return true;
    if (state.device.nx > 0 && state.device.ny > 0)
        state.float_placement.enable_xy_map(state.device.nx, state.device.ny);
    return flabs_clustering(state, state.macros, FLABS_CLUSTERING_OPTS{});
}

}  // namespace

bool TAVRO_EXPERT::run_place(TAVRO_PCA_DEVICE_HOLDER pca_device) {
    RECURSIVE_PROFILE_BIN stage_bin("TAVRO_EXPERT::run_place");
    FITCC_INCREMENTAL_UTILITY* netlist_reuse = m_env->get_netlist_reuse_utility();
    if (cfg_is_on("tavro_port_translation_before_placement", true)) reload_delay_estimation_engine();

    // Starts true so that the skip branch, which runs no placer, reports success to the postlude
    // and the caller.
    bool placed = true;
    if (!vpr_prelude(netlist_reuse)) {
        explain_run_place_failure("vpr_prelude failed");
        placed = false;
    } else if (m_skip_vpr) {
        msg_post_and_delete(ITAVRO_FITCC_ECO_SKIP_VPR_ON(), msg_get_default_report());
    } else {
        // A nested bin that ends with this branch, so the postlude is charged to the outer stage
        // bin only.
        RECURSIVE_PROFILE_BIN place_bin("run_place");
        FMAIN_VPR_FACADE* facade = placer_facade();
        if (placement_not_enabled(facade)) {
            msg_post_and_delete(ETAVRO_TAVRO_APL_NOT_ENABLED(), msg_get_default_report());
            return false;
        }
        // The device holder is given away here and must not be used afterwards in this function.
        placed = run_place_flow(std::move(pca_device));
        if (!placed) explain_run_place_failure("run_vpr() failed");
    }
    tavro_debug("Finished placement");
    // Gets the result of a failed prelude or flow as well, so that the status is recorded and
    // locked nodes are shown again after a failure too.
    vpr_postlude(placed, netlist_reuse);
    return placed;
}

bool TAVRO_EXPERT::vpr_prelude(FITCC_INCREMENTAL_UTILITY* netlist_reuse) {
    if (!m_is_eco_compile && netlist_reuse) {
        // Hiding comes before the post-fit RCF is created and saved, and show_locked_nodes in the
        // postlude is its counterpart.
        if (netlist_reuse->is_empty_flow_enabled()) netlist_reuse->hide_locked_nodes(nullptr);
        netlist_reuse->create_postfit_rcf();
        netlist_reuse->save_rcf_for_retry();
    }
    if (cfg_is_on("fitcc_destroy_softlocks_before_vpr", true)) m_design->destroy_all_softlocked_constraints(false);
    const bool wireluts = FITCC_KHD_WIRELUT::constrain_wireluts(m_env->get_internal_family_code());
    // Two cases end here: another family returns the wire-LUT result as it is, and a Pelkor part
    // whose wire-LUT step failed returns false without trying CCLK. Only Pelkor with a true result
    // goes on to let CCLK::init_pr decide.
    if (m_env->get_base_family_code() != DEV_FAMILY_PELKOR || !wireluts) return wireluts;
    if (CCLK::init_pr()) return true;
    tavro_debug("CCLK::init_pr failed in vpr_prelude");
    return false;
}

void TAVRO_EXPERT::vpr_postlude(bool result, FITCC_INCREMENTAL_UTILITY* netlist_reuse) {
    tavro_record_regression_status("KFIT_VPR_STATUS", result);
    if (netlist_reuse) netlist_reuse->show_locked_nodes(result, false);
}

bool TAVRO_EXPERT::run_place_flow(TAVRO_PCA_DEVICE_HOLDER pca_device) {
    FMAIN_VPR_FACADE* facade = placer_facade();
    LUTIL_ATOM::initialize_port_type_order_cache(m_env->get_atom_netlist());
    // Stays default-constructed for the family without a state; for the others both gathers write
    // into this object.
    FIT::STATE state;
    const bool without_state = is_family_without_state(m_env);

    // One of two early placements runs, never both: the facade's own for the family without a
    // state, the gathered standalone phase for the rest.
    if (!(without_state ? facade->run_pre_placement() : run_standalone_phase(*this, state, facade))) return false;
    tavro_debug("BSYN Flow: Running post-APL-BLE BSYN");
    if (!facade->run_post_placement_resynthesis()) return false;
    if (!pack_ram_registers_early(m_env)) return false;
    // The holder is moved into the check, which frees the device on return, before the merge and
    // depopulation run.
    if (!check_placement(m_env, std::move(pca_device))) return false;
    if (get_port_translation_order() == PORT_TRANSLATION_AFTER_PLACEMENT_CHECK) {
        tavro_debug("Running PORT_TRANSLATION");
        if (!perform_port_translation()) return false;
    }
    tavro_debug("Running PMERGE");
    if (!TAVRO_MAC_MERGE_PHYSICAL_OP(m_env).do_transformation()) return false;
    tavro_debug("Running Depopulation");
    if (!TAVRO_RETIMER::depopulate_netlist_for_retiming_flow(m_cmp, m_env)) TAVRO_INTERNAL_ERROR("result");
    // Resynthesis, packing, merging and depopulation may have changed the atoms since the first
    // gather, so the state is stale here and has to be rebuilt before anything below uses it.
    if (!without_state && !regather_state(*this, state)) return false;

    tavro_debug("Running uNoC placer (if there are uNoCs)");
    tavro_debug("uNoC placement");
    if (!FRAMS::place_unocs(state, FITAPI_FITCC::get_ptr_to_fitcc_env())) return false;
    if (!cluster_state(state)) return false;
    return facade->place_state(state);
}
