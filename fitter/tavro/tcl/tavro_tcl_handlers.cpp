// The time-borrowing flip-flop commands are not built yet: once their arguments are accepted
// each prints "not built yet: <definition>" and returns TCL_OK.
#include "tcl/tavro_tcl_handlers.h"

#include "frame/tavro_placeholder.h"
#include "tcl/tavro_tcl_args_auto.h"
#include "tcl/tavro_tcl_handler_frame.h"

#define TAVRO_TCL_PLACEHOLDER_HANDLER(handler, definition)                                                    \
    int handler(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {                           \
        return tavro_tcl_handle(tavro_auto_process_##definition, interp, objc, objv, [](const ATCL_ARGS&, Tcl_Interp*) { \
            tavro_not_built_yet(#definition);                                                                 \
            return TCL_OK;                                                                                    \
        });                                                                                                   \
    }
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_optimize_tbff, test_tbff)
TAVRO_TCL_PLACEHOLDER_HANDLER(tavro_tcl_clear_tbff, clear_tbff)
#undef TAVRO_TCL_PLACEHOLDER_HANDLER
