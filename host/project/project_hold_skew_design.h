#pragma once
// The built-in designs "hold_skew" and "hold_skew_pinned": short register-to-register paths
// whose capture registers take the clock through a chain of further clock buffers, so that clock
// skew leaves their hold slack negative after routing; two groups tap the chain at different
// depths for a spread of failures. "hold_skew_pinned" adds one such pair inside a child
// partition whose netlist may not be modified. "hold_skew_fast" is "hold_skew" on a clock so fast
// that a path whose hold the repair fixed is setup-critical afterwards. All carry
// OPTIMIZE_HOLD_TIMING = ALL_PATHS among their own assignments. Inputs and outputs are pins.
#include "project/project_design.h"
#include "project/project_netlist_builder.h"

#include <memory>
#include <vector>

inline constexpr const char* PROJECT_HOLD_SKEW_DESIGN_NAME = "hold_skew";
inline constexpr const char* PROJECT_HOLD_SKEW_PINNED_DESIGN_NAME = "hold_skew_pinned";
inline constexpr const char* PROJECT_HOLD_SKEW_FAST_DESIGN_NAME = "hold_skew_fast";

std::unique_ptr<PROJECT_DESIGN> project_build_hold_skew_design(int base_family, bool pinned);
std::unique_ptr<PROJECT_DESIGN> project_build_hold_skew_fast_design(int base_family);

// The skewed clock of the hold-skew designs: "clk_buf" on the clock pin, then `depth` further
// buffers "skew_buf[i]" each on the one before (the die has four clock-buffer sites). Element d
// of the result is the clock d buffers behind the launch clock, element 0.
std::vector<CDB_ATOM_NODE*> project_skewed_clock_chain(PROJECT_NETLIST_BUILDER& b, CDB_ATOM_OTERM* clock_pin, int depth);
