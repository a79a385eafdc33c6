// The time-borrowing flip-flop commands: `optimize_tbff` and `test_tbff` run the optimisation,
// `clear_tbff` reverts it, on the current fitter environment, each in its profile bin. Without an
// environment they do nothing; they always succeed.
#include "tcl/tavro_tcl_handlers.h"

#include "ccl/ccl_gen.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "tcl/tavro_tcl_args_auto.h"
#include "tcl/tavro_tcl_handler_frame.h"
#include "tcl/tavro_tcl_texts.h"

namespace {

int run_tbff(const char* bin, void (*operation)(FITCC_ENV*)) {
    const GEN_PROFILER profile(TAVRO_MODULE_TAG, bin, BIN_LEVEL);
    if (FITCC_ENV* env = FITCC_ENV::get_env()) operation(env);
    return TCL_OK;
}

}  // namespace

int tavro_tcl_optimize_tbff(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return tavro_tcl_handle(tavro_auto_process_test_tbff, interp, objc, objv, [](const ATCL_ARGS&, Tcl_Interp*) {
        return run_tbff(TCL_TEXT::BIN_OPTIMIZE_TBFF, tavro_optimize_tbff);
    });
}

int tavro_tcl_clear_tbff(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return tavro_tcl_handle(tavro_auto_process_clear_tbff, interp, objc, objv, [](const ATCL_ARGS&, Tcl_Interp*) {
        return run_tbff(TCL_TEXT::BIN_CLEAR_TBFF, tavro_revert_tbff);
    });
}
