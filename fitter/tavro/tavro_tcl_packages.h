#pragma once
// The module's two Tcl packages, ::kormund::eco_fitter and ::kormund::tavro: their package entry
// functions (each also registers the other as a static package, then its own command set) and the
// functions that unregister their command sets from the suite's interpreter.
#include <tcl.h>

extern "C" int Eco_fitter_Init(Tcl_Interp* interp);
extern "C" int Tavro_Init(Tcl_Interp* interp);

void tavro_eco_fitter_unregister_tcl();
void tavro_tavro_unregister_tcl();
