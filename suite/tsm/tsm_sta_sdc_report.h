#pragma once
// The timing-report commands beside the clock constraints (package "kormund_sdc"):
//   report_timing [-to_clock CLOCK]         posts the worst setup slack of each clock (or of the
//                                            one clock) of the latest analysis as an information
//                                            message
//   foreach_in_collection VAR COLLECTION BODY
//                                           evaluates BODY with VAR set to each element in turn
#include <tcl.h>

int sdc_report_timing(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int sdc_foreach_in_collection(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
