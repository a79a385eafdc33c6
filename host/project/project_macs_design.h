#pragma once
// The built-in design "macs": six 18x18 MACs (basic mode 2) on one clock with identical control
// inputs, so that every pair may merge; the first has a signed 18-bit first operand whose natural
// width is 27. Operands come from registered input pins, results go to registered output pins.
#include "project/project_design.h"

#include <memory>

inline constexpr const char* PROJECT_MACS_DESIGN_NAME = "macs";

std::unique_ptr<PROJECT_DESIGN> project_build_macs_design(int base_family);
