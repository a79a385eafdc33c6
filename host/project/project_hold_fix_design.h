#pragma once
// The built-in design "hold_fix": short register-to-register paths whose capture registers take
// the clock pin through a LUT and a clock buffer of their own, so that clock skew leaves the hold
// slack of some of them slightly negative after routing (within 200 ps in the slow corners), with
// free wires beside their routes. Inputs and outputs are registered pins.
#include "project/project_design.h"

#include <memory>

inline constexpr const char* PROJECT_HOLD_FIX_DESIGN_NAME = "hold_fix";

std::unique_ptr<PROJECT_DESIGN> project_build_hold_fix_design(int base_family);
