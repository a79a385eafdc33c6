#pragma once
// The handlers of the Tcl commands, one per command definition; the command tables name them.
// Each checks its arguments first (a rejected list or a call for help returns the glue's code
// and runs nothing) and sets no result text.
#include <tcl.h>

#define TAVRO_TCL_DECLARE_HANDLER(handler) int handler(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]);
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_resynthesis)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_retiming)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_reroute)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_replace)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_bypass_removal)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_useful_skew)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_remove_wireluts)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_post_route)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_irspar)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_optimize_tbff)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_clear_tbff)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_port_translation)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_apl)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_part)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_pre_place)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_pca)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_do_dsp_sign_ext)
TAVRO_TCL_DECLARE_HANDLER(tavro_tcl_do_ram_op)
#undef TAVRO_TCL_DECLARE_HANDLER
