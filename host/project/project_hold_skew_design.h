#pragma once
// The built-in designs "hold_skew" and "hold_skew_pinned": short register-to-register paths
// whose capture registers take the clock through a chain of further clock buffers, so that clock
// skew leaves their hold slack negative after routing; two groups tap the chain at different
// depths for a spread of failures. "hold_skew_pinned" adds one such pair inside a child
// partition whose netlist may not be modified. Both carry OPTIMIZE_HOLD_TIMING = ALL_PATHS among
// their own assignments. Inputs and outputs are pins.
#include "project/project_design.h"

#include <memory>

inline constexpr const char* PROJECT_HOLD_SKEW_DESIGN_NAME = "hold_skew";
inline constexpr const char* PROJECT_HOLD_SKEW_PINNED_DESIGN_NAME = "hold_skew_pinned";

std::unique_ptr<PROJECT_DESIGN> project_build_hold_skew_design(int base_family, bool pinned);
