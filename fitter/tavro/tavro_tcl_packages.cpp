#include "tavro_tcl_packages.h"

#include "tavro_placeholder.h"

// The Tcl commands are not built yet: the entries accept the interpreter and register nothing.
extern "C" int Eco_fitter_Init(Tcl_Interp*) {
    tavro_not_built_yet("Eco_fitter_Init");
    return TCL_OK;
}

extern "C" int Tavro_Init(Tcl_Interp*) {
    tavro_not_built_yet("Tavro_Init");
    return TCL_OK;
}

void tavro_eco_fitter_unregister_tcl() { tavro_not_built_yet("tavro_eco_fitter_unregister_tcl"); }

void tavro_tavro_unregister_tcl() { tavro_not_built_yet("tavro_tavro_unregister_tcl"); }
