#pragma once
// The built-in design "io_delay": registered pins with delay-chain assignments that the fitter's
// delay-chain steps read, repair and clear. Of the four input pins, din[0] sets a pad-to-core
// chain in range, din[1] sets the other pad-to-core chain to -1 (repaired to the default, with a
// warning once the chain has been read for the pin), din[2] switches the on/off input-register chain on and clk sets
// nothing; of the two output pins, dout[0] sets a pad-to-core chain, which an output does not use,
// and dout[1] its output chain in range. The pins carry input and output delays against the
// clock: din[0] arrives early enough for its capture register to fail hold, the outputs have
// setup margin. The project asks for hold optimisation on every path.
#include "project/project_design.h"

#include <memory>

inline constexpr const char* PROJECT_IO_DELAY_DESIGN_NAME = "io_delay";

std::unique_ptr<PROJECT_DESIGN> project_build_io_delay_design(int base_family);
