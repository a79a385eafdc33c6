#pragma once
// The built-in design "setup_detour": one tight clock. A register drives a wide net of registers
// locked in a loop of LABs: up its own column, along the top row to the far corner and down that
// column back to its own row. The first routing weighs each connection by the placement estimate,
// which rates the far corner's registers the most critical; the lowest down the far column look
// nearer (the estimate counts distance, not the way round), below half criticality, so on a tree
// this large their searches start from the tree's elements near them and their paths go round the
// loop. Every branch also loads the trunk's wires, a delay the timing analysis counts and the
// router's searches do not price. The clock fails setup at the slow corner by a little; a re-route
// of the worst connections, bounded and weighed by their own criticality, starts from the whole
// tree and takes straighter, less loaded paths. Clock and data are pins; the source takes its data
// through a LUT.
#include "project/project_design.h"

#include <memory>

inline constexpr const char* PROJECT_SETUP_DETOUR_DESIGN_NAME = "setup_detour";

std::unique_ptr<PROJECT_DESIGN> project_build_setup_detour_design(int base_family);
