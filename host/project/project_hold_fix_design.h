#pragma once
// The built-in design "hold_fix": short register-to-register paths whose capture registers take
// the clock pin through two LUTs and a clock buffer of their own, so that clock skew leaves their
// hold slack slightly negative after routing, with free wires beside their routes. Inputs and
// outputs are registered pins.
#include "project/project_design.h"

#include <memory>

inline constexpr const char* PROJECT_HOLD_FIX_DESIGN_NAME = "hold_fix";

std::unique_ptr<PROJECT_DESIGN> project_build_hold_fix_design(int base_family);
