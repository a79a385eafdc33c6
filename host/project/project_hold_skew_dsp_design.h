#pragma once
// The built-in design "hold_skew_dsp": zipi registers locked on long wires (their LOCATION lines
// name a long wire's tile and index) drive one MAC or RAM input each; the block's output is
// captured by a register at the end of the hold-skew clock-buffer chain
// (project_hold_skew_design.h), so that after routing each such connection fails hold at the fast
// corner by the amount its lane is built for: two lanes in the band of delay-chain level 1, one
// each in those of levels 2 and 4. Each lane has its own register feeding the zipi register, its own block and capture
// register, and an inverter to its output pin, which keeps the capture register in the core.
// Carries OPTIMIZE_HOLD_TIMING = ALL_PATHS among its own assignments.
#include "project/project_design.h"

#include <memory>

inline constexpr const char* PROJECT_HOLD_SKEW_DSP_DESIGN_NAME = "hold_skew_dsp";
// Its locks name long wires of this family's die, and only this family's hold repair sets delay
// chains.
inline constexpr int PROJECT_HOLD_SKEW_DSP_BASE_FAMILY = 29;

std::unique_ptr<PROJECT_DESIGN> project_build_hold_skew_dsp_design(int base_family);
