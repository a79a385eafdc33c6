#pragma once
// The script for an outside formal equivalence checker that compares the netlist of a snapshot
// with that of the snapshot before its stage. The host calls the writer after the stage.
#include "tavro_exports.h"

// Writes <project>/verification/<stage>/eqcheck.tcl for the planned, placed and routed
// snapshots (the retimed one writes the routed script) after removing the folders of that
// stage and of every later one. Nothing is written or removed when the project switch (option
// 657) or the INI option fitter_write_eqcheck[_for_<snapshot>] is off, for any other snapshot,
// or without a project folder. The export tavro_write_formal_verification_flow is declared with
// the other exports.
