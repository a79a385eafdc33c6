#pragma once
// The built-in design "setup_detour": one tight clock. A register drives a wide fan-out net spread
// over several LABs, wide enough that the first routing leaves connections of the critical path
// slower than a later re-route of them can be; one of its sinks starts the critical path, a short
// LUT chain into the capturing register; the clock fails setup at the slow corner by a little.
// Inputs and outputs are registered pins.
#include "project/project_design.h"

#include <memory>

inline constexpr const char* PROJECT_SETUP_DETOUR_DESIGN_NAME = "setup_detour";

std::unique_ptr<PROJECT_DESIGN> project_build_setup_detour_design(int base_family);
