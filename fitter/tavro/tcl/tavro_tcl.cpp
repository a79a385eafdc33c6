/*
 * Each init offers the other package before registering its own commands. The null interpreter
 * tells Tcl that the offered package is not loaded anywhere yet.
 */
#include "tcl/tavro_tcl.h"

#include "tcl/tavro_tcl_args_auto.h"

int Eco_fitter_Init(Tcl_Interp*) {
    Tcl_StaticPackage(nullptr, "Tavro", Tavro_Init, nullptr);
    return tavro_eco_fitter_register_tcl();
}

int Tavro_Init(Tcl_Interp*) {
    Tcl_StaticPackage(nullptr, "Eco_fitter", Eco_fitter_Init, nullptr);
    return tavro_tavro_register_tcl();
}

int Eco_fitter_Unload(Tcl_Interp*, int) {
    tavro_eco_fitter_unregister_tcl();
    return TCL_OK;
}

int Tavro_Unload(Tcl_Interp*, int) {
    tavro_tavro_unregister_tcl();
    return TCL_OK;
}
