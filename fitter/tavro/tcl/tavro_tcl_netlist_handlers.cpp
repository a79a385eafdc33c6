// The commands that run one netlist or routing operation of the fitter: the RAM operations, MAC
// sign extension, port translation and IRSPAR hold repair.
#include "ccl/ccl_gen.h"
#include "dsp/tavro_mac_sign_extension.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_prefit_ops.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_format.h"
#include "hold_repair/tavro_spar.h"
#include "periphery/tavro_port_translation.h"
#include "tavro_internal_error.h"
#include "tcl/tavro_tcl_args_auto.h"
#include "tcl/tavro_tcl_handler_frame.h"
#include "tcl/tavro_tcl_handlers.h"
#include "tcl/tavro_tcl_texts.h"

namespace {

int no_environment(Tcl_Interp* interp, const char* command) {
    return tavro_tcl_fail(interp, tavro_format_braces(TCL_TEXT::NO_ENVIRONMENT, command));
}

// Grounds the RAMs' unused address lines, registers a new RAM packing check (the registry deletes
// the one it held) and duplicates RAM data; no check is registered when grounding fails.
int run_ram_operations(Tcl_Interp* interp) {
    FITCC_ENV* env = FITCC_ENV::get_env();
    if (!env) return no_environment(interp, "tavro_do_ram_op");
    FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP grounding(env);
    if (!grounding.work()) return TCL_ERROR;
    FMAIN_ENV::set_fmain_ram_packer(new FSAC_RAM_PACKING_CHECK_BODY(env));
    FSAC_RAM_DUP_DATA_OP duplication(env);
    return tavro_tcl_code(duplication.work());
}

int run_sign_extension(Tcl_Interp* interp) {
    FITCC_ENV* env = FITCC_ENV::get_env();
    if (!env) return no_environment(interp, "tavro_do_dsp_sign_ext");
    TAVRO_MAC_SIGN_EXTENSION extension(env);
    return tavro_tcl_code(extension.work());
}

bool translates_ports(DEV_FAMILY_ENUM base_family) {
    return base_family == DEV_FAMILY_OBDANA || base_family == DEV_FAMILY_PELKOR || base_family == DEV_FAMILY_CORVANE;
}

// Answers TCL_OK whatever happened.
int run_port_translation() {
    const GEN_PROFILER profile(TAVRO_MODULE_TAG, TCL_TEXT::BIN_PORT_TRANSLATION, BIN_LEVEL, TCL_TEXT::GROUP);
    FITCC_ENV* env = FITCC_ENV::get_env();
    if (env && translates_ports(env->get_base_family_code())) TAVRO_PORT_TRANSLATION(env).run();
    return TCL_OK;
}

// The route stage's hold repair; answers TCL_OK whatever it achieved. Before the design is
// routed and timed there is nothing to repair: a Tcl error names what is missing.
int run_hold_repair(Tcl_Interp* interp, const char* command) {
    const GEN_PROFILER profile(TAVRO_MODULE_TAG, TCL_TEXT::BIN_IRSPAR, BIN_LEVEL);
    if (!FITCC_ENV::get_env()) return TCL_OK;
    if (const std::string missing = TAVRO_SPAR::missing_input(); !missing.empty())
        return tavro_tcl_fail(interp, tavro_format_braces(TCL_TEXT::NOT_READY, command, missing));
    TAVRO_SPAR::create(0)->run();
    return TCL_OK;
}

}  // namespace

int tavro_tcl_do_ram_op(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return tavro_tcl_handle(tavro_auto_process_tavro_do_ram_op, interp, objc, objv,
                            [](const ATCL_ARGS&, Tcl_Interp* call_interp) { return run_ram_operations(call_interp); });
}

int tavro_tcl_do_dsp_sign_ext(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return tavro_tcl_handle(tavro_auto_process_tavro_do_dsp_sign_ext, interp, objc, objv,
                            [](const ATCL_ARGS&, Tcl_Interp* call_interp) { return run_sign_extension(call_interp); });
}

int tavro_tcl_port_translation(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return tavro_tcl_handle(tavro_auto_process_port_translation, interp, objc, objv,
                            [](const ATCL_ARGS&, Tcl_Interp*) { return run_port_translation(); });
}

int tavro_tcl_irspar(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const char* command = Tcl_GetString(objv[0]);
    return tavro_tcl_handle(tavro_auto_process_test_route_hold_fixup, interp, objc, objv,
                            [command](const ATCL_ARGS&, Tcl_Interp* call_interp) {
                                return run_hold_repair(call_interp, command);
                            });
}
