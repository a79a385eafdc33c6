#pragma once
// The built-in design, one variant per base family: two clocks (one from a PLL), registers and
// zipi registers, LUT logic with a carry chain, a RAM and a LUTRAM, two chained MACs, I/O pins
// with delay chains, and a child partition behind a blackbox.
#include "project/project_design.h"

#include <memory>

inline constexpr const char* PROJECT_BUILTIN_DESIGN_NAME = "builtin";

std::unique_ptr<PROJECT_DESIGN> project_build_builtin_design(int base_family);
