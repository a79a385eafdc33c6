// The plan operations: netlist preparation for the family, the optional user script, the
// timing-netlist write decision, the network-on-chip files and the rebuild before placement.
#include "plan/tavro_plan_ops.h"

#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_fio.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_facade.h"
#include "comp/comp_khd.h"
#include "db/db_cut.h"
#include "db/db_cut_dev.h"
#include "db/db_hdb_option.h"
#include "db/db_lutil_atom.h"
#include "ddb/ddb_dev_family.h"
#include "expert/tavro_expert.h"
#include "fit_state/tavro_fit_state_dumps.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fitcc/fitter_ffv.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_khd_wirelut.h"
#include "fitter/fitcc/fitter_fitcc_pr_pof.h"
#include "fitter/fitcc/fitter_fitcc_rapid_recompile.h"
#include "fitter/fitcc/fitter_frams.h"
#include "fitter/fitcc/fitter_nct.h"
#include "fitter/fitcc/fitter_pflow_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_file_messages.h"
#include "netlist_ops/tavro_register_packer.h"
#include "netlist_ops/tavro_retimer.h"
#include "rudi/tavro_rudi.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdb.h"

#include <filesystem>

namespace {

// Project option: insert the RBLK clock-enable synchronisers.
constexpr ACF_VARIABLE_TYPE_ENUM RBLK_CE_SYNCHRONIZER_OPTION = 1262;

KHD_DESIGN* current_design() { return KHD_ROOT::get()->get_design(""); }

// Wire-LUTs, LCELL_AS_VIO, prefit register packing and LUTRAM conversion, each while ok.
bool run_packing_chain(FITCC_ENV* env, int family) {
    // The steps run strictly in this order and the first one to return false ends the chain. The
    // LCELL_AS_VIO step returns true in every case, so it cannot stop the packing that follows it.
    return tavro_insert_wireluts() && FITCC_KHD_WIRELUT::constrain_wireluts(family) &&
           tavro_process_lcell_as_vio(env) && TAVRO_REGISTER_PACKER::do_packing(env, FSAC::REGPACK_OPPORTUNISTIC) &&
           TAVRO_EXPERT::get()->convert_lutram();
}

// The INI setting is asked first and can only switch the insertion on; when it is off, the project
// option decides. Without a compiler facade the look-up gets a null interface, and an option that
// is not found counts as not requested.
bool rblk_ce_synchronizers_requested() {
    if (cfg_is_on("tavro_ob_rblk_insert_ce_synchronizers", false)) return true;
    const CMP_FACADE* cmp = FMAIN_ENV::get_cmp_facade();
    const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(
        cmp ? cmp->get_option_interface() : nullptr, RBLK_CE_SYNCHRONIZER_OPTION, true);
    return option && option->get_bool_value();
}

// The RBLK clock-enable synchroniser chains and the pipelining of their path; they run whatever
// ok is, only the RAM packing among them waits on it.
bool run_rblk_ce_synchronizers(FITCC_ENV* env, bool ok) {
    KHD_DESIGN* design = current_design();
    const bool insert = rblk_ce_synchronizers_requested();
    // Insertion needs both the OBDANA base family and the request, while the pipelining below
    // depends on its own INI setting alone and so also runs where nothing was inserted here.
    if (env->get_base_family_code() == DEV_FAMILY_OBDANA && insert)
        FRAMS::insert_ob_rblk_ce_synchronizer_chain(env, design);
    if (cfg_is_on("tavro_ob_rblk_pipeline_ce_gate", true)) {
        // A failure in RAM packing is carried out through ok, but it does not hold back the
        // pipelining on the next line, which contributes nothing to ok.
        ok = ok && FRAMS::perform_ram_packing(env);
        FRAMS::pipeline_rblk_ce_synchronizer_path(design, env, PFLOW_ENV::get()->frams_state());
    }
    return ok;
}

// On families other than HALVIK the first step returns true without doing anything, so the chain
// still reaches the retimer and expert steps. Each later step works on the netlist left by the
// ones before it, and a failure leaves the remaining ones undone.
bool run_zipi_chain(FITCC_ENV* env) {
    TAVRO_EXPERT* expert = TAVRO_EXPERT::get();
    return tavro_insert_wireluts_for_zipi_lutram() && TAVRO_RETIMER::force_depop_ffs_for_zipi(env) &&
           expert->perform_user_logic_duplication() && TAVRO_RETIMER::generate_surge_reg_restriction_report(env) &&
           TAVRO_RETIMER::dedicated_depop_repop_for_p2c2p_zipi(env) && expert->perform_p2c();
}

// Takes ok instead of being skipped by the caller, and tests it before each step, so after an
// earlier failure no retiming or packing step runs and false is returned.
bool run_early_retiming(FITCC_ENV* env, bool ok) {
    ok = ok && TAVRO_RETIMER::run_prefit_early_retiming_flow(env);
    // The INI setting defaults to on, meaning skip, so this depopulation runs only when it is
    // explicitly turned off.
    if (!cfg_is_on("skip_early_depop", true))
        ok = ok && TAVRO_RETIMER::depopulate_netlist_for_retiming_flow(env->get_cmp(), env);
    // The register packing below applies only with early retiming enabled on an OBDANA base. Other
    // runs leave here with the result so far, before the verifier is created.
    if (!CUT_DEV_ZIPI_UTIL::is_early_retiming_enabled(env->get_cmp()) ||
        env->get_base_family_code() != DEV_FAMILY_OBDANA)
        return ok;
    // The verifier stays in scope until the function returns, so both packing passes fall within
    // its lifetime.
    FITTER::FFV::FITTER_SUBSTAGE_VERIFIER verifier("early_retime_packing", "plan", 1);
    if (cfg_is_on("tavro_ram_register_packing_after_early_retime", true)) {
        tavro_debug_text("Run RAM register packing after early RTM");
        ok = ok && TAVRO_REGISTER_PACKER::do_packing(env, FSAC::REGPACK_RAM);
    }
    if (cfg_is_on("tavro_dsp_register_packing_after_early_retime", true)) {
        tavro_debug_text("Run DSP register packing after early RTM");
        ok = ok && TAVRO_REGISTER_PACKER::do_packing(env, FSAC::REGPACK_DSP);
    }
    return ok;
}

// Every preparation step of a run that Duzez Evareviro does not preserve entirely.
bool run_netlist_preparation(FITCC_ENV* env, int family) {
    // The result is threaded through the steps in different ways: the synchroniser step is called
    // even after a failure, the zipi chain is skipped, and early retiming is entered but does no
    // retiming or packing. The current-strength translation comes last and needs every earlier
    // step to have succeeded.
    bool ok = run_packing_chain(env, family);
    ok = run_rblk_ce_synchronizers(env, ok);
    ok = ok && run_zipi_chain(env);
    if (cfg_is_on("early_retiming_in_plan", true)) ok = run_early_retiming(env, ok);
    return ok && TAVRO_EXPERT::get()->cio_translate_current_strengths();
}

bool write_timing_netlist_after_plan(bool ok, int family, bool write_flag) {
    // The default is off for PELKOR and CORVANE and on elsewhere, and the write below defaults to
    // the opposite. With neither INI set, a PELKOR run therefore writes the timing netlist and a
    // HALVIK run does not.
    const bool pti_use_dem = cfg_is_on("pti_use_dem", family != DEV_FAMILY_PELKOR && family != DEV_FAMILY_CORVANE);
    if (ok && cfg_is_on("khd_write_out_tdb_netlist_after_plan", !pti_use_dem))
        return TAVRO_EXPERT::get()->write_out_tdb_netlist(true, write_flag);
    // Reached when the write is switched off and also when ok is already false; either way ok is
    // passed on unchanged, so skipping the write is not itself a failure.
    tavro_debug_skip_post_plan_tdb_write(pti_use_dem, cfg_is_on("khd_write_out_tdb_netlist_after_plan"));
    return ok;
}

// The NoC simulation files, then the timing-driven-compile utility or the U2B2 model rebuilt
// when the timing side no longer reflects the netlist.
bool write_noc_files_and_rebuild(FITCC_ENV* env) {
    // Both simulation files are made before the early return below, so they are produced even when
    // the timing side needs no rebuild.
    NCT::create_noc_sim_sv_file("Fitter Plan");
    NCT::create_noc_sim_h_file();
    if (env->tdc_utility_reflects_atom_netlist_exactly()) return true;
    // Without the INI setting the result of the U2B2 run decides success; with it, the utility is
    // rebuilt and the function returns true.
    if (!cfg_is_on("tavro_rebuild_tdc_post_plan")) return TAVRO_EXPERT::get()->run_u2b2_prefit();
    tavro_debug_text("rebuild tdc post-plan");
    env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 2, 0, false, false, false,
                                                false, nullptr, false, false);
    return true;
}

}  // namespace

bool tavro_run_post_plan_ops(bool write_flag) {
    FITCC_ENV* env = FITCC_ENV::get_env();
    if (!env) TAVRO_INTERNAL_ERROR("env");
    const int family = env->get_base_family_code();
    // The state is gathered before any step below touches the netlist, so the dumps show what the
    // plan step left behind.
    if (cfg_is_on("test_fit", false)) tavro_write_fit_state_dumps(FIT::KI::gather_state(env));
    if (cfg_is_on("tavro_process_prpof_id", true) && !tavro_rudi_active() && family == DEV_FAMILY_PELKOR)
        FITCC_PR_POF_UTILITY::process_prpof_id();
    env->set_re_crpr_status(false);
    bool ok = true;
    if (FITCC_RAPID_RECOMPILE_UTILITY::all_partitions_can_skip_fitter()) {
        tavro_debug_text("Skip post-plan ops because RR says all partitions are preserved!");
        tavro_debug_text("Running LUTRAM depop in RR in case lutram atoms are changed.");
        // This single step replaces the whole preparation, and its result becomes ok, so a failure
        // here still blocks the timing-netlist write and the network-on-chip files.
        ok = TAVRO_RETIMER::force_depop_ffs_for_zipi(env);
    } else {
        ok = run_netlist_preparation(env, family);
    }
    // Both branches meet here. The check precedes the user script, so it sees the netlist before
    // the script has changed anything.
    CUT_ATOM_UTIL::check_preserved_ffs_from_rtl(env->get_atom_netlist(), "End of Plan");
    // The script runs whatever ok is, and its outcome does not alter ok. It has to come before the
    // timing-netlist write and the rebuild so that they work from the netlist it leaves.
    tavro_source_post_plan_script();
    ok = write_timing_netlist_after_plan(ok, family, write_flag);
    ok = ok && write_noc_files_and_rebuild(env);
    // Stamping is not guarded by ok. It follows the possible rebuild because it reads clocks from
    // the timing netlist, and it precedes the snapshot below.
    tavro_set_noc_request_clock_frequencies();
    if (ok && cfg_is_on("tvaro_force_write_tdb_netlist_post_plan")) {
        tavro_debug_text("Writing tdb netlist to snapshot");
        TDB_MANAGER::get()->write_tdb_netlist_to_disk();
    }
    return ok;
}

bool tavro_insert_wireluts() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "tavro_insert_wireluts", BIN_LEVEL);
    KHD_DESIGN* design = current_design();
    // The basic insertion is called unconditionally, and its result is tested before any of the
    // dangling-port steps is attempted.
    const bool inserted = FITCC_KHD_WIRELUT::insert_wireluts();
    const bool complete_dangling_ports = cfg_is_on("khd_insert_wirelut_for_unconnected_output_ports", true);
    // With the INI setting off, the bracketed part is simply true and only the port completion is
    // left out; the virtual-connection step still runs. With it on, output ports are completed
    // before input ports, and a failure in either stops the rest.
    return inserted &&
           (!complete_dangling_ports ||
            (FITCC_KHD_WIRELUT::insert_wirelut_to_complete_dangling_output_ports_in_design(design) &&
             FITCC_KHD_WIRELUT::insert_wirelut_to_complete_dangling_input_ports_in_design(design))) &&
           FITCC_KHD_WIRELUT::insert_wirelut_for_dangling_virtual_connections_in_design(design);
}

// Returning true for another family or a disabled INI setting means nothing to do, which lets the
// zipi chain continue.
bool tavro_insert_wireluts_for_zipi_lutram() {
    if (FITCC_ENV::get_env()->get_base_family_code() != DEV_FAMILY_HALVIK ||
        !cfg_is_on("khd_insert_wirelut_for_ports_connected_to_zipi_lutram", true))
        return true;
    KHD_DESIGN* design = current_design();
    // The parent partition is handled first, and the child step is not attempted if that fails.
    return FITCC_KHD_WIRELUT::insert_wirelut_for_zipi_lutram_parent_partition_in_design(design) &&
           FITCC_KHD_WIRELUT::insert_wirelut_for_zipi_lutram_child_partition_in_design(design);
}

void tavro_source_post_plan_script() {
    const std::string path = cfg_get_value("tavro_post_plan_ops_tcl");
    if (path.empty()) return;
    tavro_debug_braces("Running TCL script: {}", path);
    // A folder or a named pipe is refused unopened (sourcing a pipe would block the compile); a
    // missing file is left to `source`, which reports it.
    std::error_code ignored;
    // This overload returns false on an error instead of throwing, so a path that cannot be
    // examined takes the same route as a missing file.
    if (std::filesystem::exists(path, ignored)) {
        if (const std::string fault = fio_input_file_fault(path); !fault.empty()) {
            tavro_post_file_problem(TAVRO_FILE_PROBLEM::SCRIPT_NOT_SOURCED, path, fault);
            return;
        }
    }
    Tcl_Interp* interp = atcl_get_interpreter();
    // Merging as a Tcl list quotes the path where needed: "my plan.tcl" stays one argument and is
    // not split at the space or evaluated.
    const std::string command = atcl_merge_command({"source", path});
    if (atcl_tcl_eval(interp, command.c_str(), false) != TCL_OK) {
        // The result string can only be read from an existing interpreter, hence the fixed text
        // for a null one.
        const std::string reason = interp ? Tcl_GetStringResult(interp) : "there is no Tcl interpreter";
        tavro_debug("TCL script %s failed: %s", path.c_str(), reason.c_str());
        msg_post_text(MSG_SEVERITY::WARNING, "The Tcl script " + path + " named by INI tavro_post_plan_ops_tcl failed: " + reason);
    }
    // Reached after a failed script too, because it may have changed atoms before the error,
    // leaving cached partition ids stale. The early returns above skip it, since no script ran.
    LUTIL_ATOM::invalidate_partition_id_for_atom_id_cache();
}

void tavro_debug_skip_post_plan_tdb_write(bool pti_use_dem, bool write_after_plan) {
    tavro_debug("Skipping post-plan TDB netlist write because pti_use_dem=%d or khd_write_out_tdb_netlist_after_plan=%d",
                pti_use_dem ? 1 : 0, write_after_plan ? 1 : 0);
}
