// The placement commands: the standalone placement and the FIT partitioner on the gathered
// fitter-API state, the place pre-processing, and the placement check. Without a fitter
// environment the first three do nothing and succeed.
#include "ccl/ccl_gen.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_expert.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "fitter/fmain/fitter_pca.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_format.h"
#include "partitioner/tavro_partitioner_cuts.h"
#include "tavro_internal_error.h"
#include "tcl/tavro_tcl_args_auto.h"
#include "tcl/tavro_tcl_handler_frame.h"
#include "tcl/tavro_tcl_handlers.h"
#include "tcl/tavro_tcl_texts.h"

#include <string>

namespace {

// The standalone placement takes both its inputs from process-wide state: the fitter environment
// and the placer facade. Its bool result alone decides the command's Tcl code, since no
// interpreter is passed in to carry an error text.
int run_apl() {
    const GEN_PROFILER profile(TAVRO_MODULE_TAG, TCL_TEXT::BIN_APL, BIN_LEVEL, TCL_TEXT::GROUP);
    FITCC_ENV* env = FITCC_ENV::get_env();
    if (!env) return TCL_OK;
    TAVRO_EXPERT* expert = TAVRO_EXPERT::get();
    // Finalize unloads the placer facade with the router; after a whole compile the command loads
    // it again, as initialisation does, and shut-down releases it.
    if (!FMAIN_ENV::get_vpr_facade()) FMAIN_ENV::set_vpr20k_facade();
    // Read only after the load above; a pointer fetched before it would still be null on the call
    // that loads the facade.
    FMAIN_VPR_FACADE* facade = FMAIN_ENV::get_vpr_facade();
    tavro_debug_braces(TCL_TEXT::CALLING_APL);
    // Gathered anew on each call, so a repeated command starts from the environment's present
    // state and not from that of an earlier run.
    FIT::STATE state = FIT::KI::gather_state(env);
    const bool placed = expert->run_apl_ble_standalone(state, facade);
    tavro_debug_braces(TCL_TEXT::APL_RETURNED, placed);
    return tavro_tcl_code(placed);
}

// A cut text from the user is checked here: the partitioner stops the run on one without cuts.
int run_partitioner(const ATCL_ARGS& args, Tcl_Interp* interp) {
    // Both options are read up front, because the cut text is needed twice: for the check below
    // and for the partitioner itself.
    const bool create_regions = args.get_no_arg_option(TAVRO_AUTO_ARGUMENT_CREATE_REGIONS_FROM_HIERARCHY);
    const std::string cuts = args.get_one_arg_option(TAVRO_AUTO_ARGUMENT_CUTS);
    const GEN_PROFILER profile(TAVRO_MODULE_TAG, TCL_TEXT::BIN_PART, BIN_LEVEL, TCL_TEXT::GROUP);
    // Comes before the cut check, so without an environment even a malformed cut text gives
    // TCL_OK.
    if (!FITCC_ENV::get_env()) return TCL_OK;
    // The parsed list serves only as a test here; the partitioner is handed the original text.
    if (!tavro_cut_list_from_text(cuts)) return tavro_tcl_fail(interp, tavro_format_braces(TCL_TEXT::INVALID_CUTS, cuts));
    TAVRO_EXPERT* expert = TAVRO_EXPERT::get();
    tavro_debug_braces(TCL_TEXT::CALLING_PARTITIONER);
    const bool partitioned = expert->run_fit_partitioner(create_regions, cuts);
    tavro_debug_braces(TCL_TEXT::PARTITIONER_RETURNED, partitioned);
    return tavro_tcl_code(partitioned);
}

int run_pre_place() {
    const GEN_PROFILER profile(TAVRO_MODULE_TAG, TCL_TEXT::BIN_PRE_PLACE, BIN_LEVEL, TCL_TEXT::GROUP);
    if (!FITCC_ENV::get_env()) return TCL_OK;
    return tavro_tcl_code(TAVRO_EXPERT::get()->place_pre_vpr());
}

// Unlike the other commands here, a missing environment is an error, with the result "tavro_pca:
// no fitter environment": success would read as a placement that passed the check.
int run_placement_check(Tcl_Interp* interp) {
    const GEN_PROFILER profile(TAVRO_MODULE_TAG, TCL_TEXT::BIN_PCA, BIN_LEVEL, TCL_TEXT::GROUP);
    const FITCC_ENV* env = FITCC_ENV::get_env();
    if (!env) return tavro_tcl_fail(interp, tavro_format_braces(TCL_TEXT::NO_ENVIRONMENT, "tavro_pca"));
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // The placement and the device data below must come from the same device pointer, or the check
    // would compare one device's locations with another's.
    const PCA::CORE_PLACEMENT placement = PCA::KI::gather_core_placement(env->get_atom_netlist(), device);
    // Held in a local until the check returns, because run_pca gets only the raw pointer.
    const PCA::KI::DEVICE_DATA_PTR device_data = PCA::KI::create_device(device);
    return tavro_tcl_code(PCA::run_pca(device_data.get(), placement));
}

}  // namespace

int tavro_tcl_apl(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return tavro_tcl_handle(tavro_auto_process_tavro_apl, interp, objc, objv,
                            [](const ATCL_ARGS&, Tcl_Interp*) { return run_apl(); });
}

int tavro_tcl_part(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    // Passed without a lambda because run_partitioner already takes the parsed arguments and the
    // interpreter, and it needs both.
    return tavro_tcl_handle(tavro_auto_process_tavro_part, interp, objc, objv, run_partitioner);
}

int tavro_tcl_pre_place(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return tavro_tcl_handle(tavro_auto_process_tavro_pre_place, interp, objc, objv,
                            [](const ATCL_ARGS&, Tcl_Interp*) { return run_pre_place(); });
}

int tavro_tcl_pca(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return tavro_tcl_handle(tavro_auto_process_tavro_pca, interp, objc, objv,
                            [](const ATCL_ARGS&, Tcl_Interp* call_interp) { return run_placement_check(call_interp); });
}
