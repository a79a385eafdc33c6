// The command handlers are not built yet: each checks its arguments through its definition and,
// when they are accepted and no help was asked for, prints "not built yet: <definition>" and
// returns TCL_OK.
#include "tcl/tavro_tcl_handlers.h"

#include "frame/tavro_placeholder.h"
#include "tcl/tavro_tcl_args_auto.h"

namespace {

using PROCESS_ARGUMENTS = int (*)(ATCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]);

int run_placeholder(PROCESS_ARGUMENTS process, const char* definition, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help = false;
    const int result = process(&args, &help, objc, objv);
    if (result == TCL_OK && !help) tavro_not_built_yet(definition);
    return result;
}

}  // namespace

#define TAVRO_TCL_PLACEHOLDER_HANDLER(handler, definition)                                   \
    int handler(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {                 \
        return run_placeholder(tavro_auto_process_##definition, #definition, objc, objv);    \
    }
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_resynthesis, test_resynthesis)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_retiming, test_retiming)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_reroute, test_reroute)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_replace, test_replace)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_bypass_removal, test_bypass_removal)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_useful_skew, test_useful_skew)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_remove_wireluts, test_remove_wireluts)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_post_route, test_post_route_physical_synthesis)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_irspar, test_route_hold_fixup)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_optimize_tbff, test_tbff)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_clear_tbff, clear_tbff)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_port_translation, port_translation)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_apl, tavro_apl)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_part, tavro_part)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_pre_place, tavro_pre_place)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_pca, tavro_pca)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_do_dsp_sign_ext, tavro_do_dsp_sign_ext)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_do_ram_op, tavro_do_ram_op)
#undef TAVRO_TCL_PLACEHOLDER_HANDLER
