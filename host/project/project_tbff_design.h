#pragma once
// The built-in design "tbff": three lanes on one clock, each a registered input, a chain of logic
// cells into a time-borrowing zipi register with the narrowest pulse, one logic cell and a register
// to an output pin. The chain into the zipi register misses setup in the slow corner unless the
// register borrows time from the short stage after it. Besides the output logic cell the zipi
// register also drives an output pin, so the retiming engine leaves it in place. The lanes' zipi
// registers are pinned to three pmuxes of one routing top-level block, which holds eight. A frozen
// partition (a child netlist marked not modifiable, preserved: it keeps the placement and routing
// of an earlier compile) holds one more zipi register at level 1, pinned to share its pmux with
// the top's zipi register tb_mate, whose block the optimisation must then leave at that level. One
// more zipi register of the top, fed from a pin, sits in an MLAB tile, on a zipi site that takes
// its clock through a LAB clock line: its pulse-mux group is of the LAB kind. No LUTRAM.
#include "project/project_design.h"

#include <memory>

inline constexpr const char* PROJECT_TBFF_DESIGN_NAME = "tbff";

std::unique_ptr<PROJECT_DESIGN> project_build_tbff_design(int base_family);
