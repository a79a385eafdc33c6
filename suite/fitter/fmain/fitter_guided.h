#pragma once
// Guided placement hints read from a text file. The file is outside input, so every line is
// checked and a bad file is used for nothing.
//
// The file is named by the INI option guided_placement_hints_file (no file when it is empty).
// One hint per line: "<node id> <x> <y> <z>", decimal integers separated by blanks; blank lines
// and lines starting with '#' are skipped. A hint names a node of the state's netlist at most
// once, a tile inside the state's device grid, and a z from 0 to 32766.
#include "fitter/fit/fit_state.h"

class GUIDED {
public:
    // Fills the placement with the state's grid size and one location per node id (the hinted
    // ones from the file, the rest unplaced); true. True with the placement untouched when no
    // file is named. A file that cannot be read or has a bad line leaves the placement untouched,
    // posts a warning naming the file, the line and the fault, and gives false.
    bool read_hints_from_file(const FIT::STATE& state, FIT::PLACEMENT& placement) const;
};
