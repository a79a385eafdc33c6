#pragma once
// The entry points of the module's two Tcl packages: ::kormund::eco_fitter (static package
// "Eco_fitter") and ::kormund::tavro (static package "Tavro"). Loading either makes the other
// loadable as a static package again, then registers its own commands and provides it.
#include "tavro_exports.h"

#include <tcl.h>

extern "C" {
// Tcl package init procedures; the interpreter argument is not used (the packages live in the
// suite's interpreter). The result is that of providing the package: TCL_ERROR when another
// version of it is already provided.
TAVRO_EXPORT int Eco_fitter_Init(Tcl_Interp* interp);
TAVRO_EXPORT int Tavro_Init(Tcl_Interp* interp);
// Tcl package unload procedures: unregister the package; TCL_OK.
TAVRO_EXPORT int Eco_fitter_Unload(Tcl_Interp* interp, int flags);
TAVRO_EXPORT int Tavro_Unload(Tcl_Interp* interp, int flags);
}
