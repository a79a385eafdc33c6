#pragma once
// The built-in design "rudi_pr": a preserved top with two child partitions, "child_a" preserved
// and asking FAST_PRESERVE = AUTO on its instance, "child_b" recompiled. Child A holds a pipeline
// from its ports to its output and a register ring of its own that touches no port; the top
// registers the pins, feeds both children, and combines their outputs in logic around child A's
// ports. No LUTRAM.
#include "project/project_design.h"

#include <memory>

inline constexpr const char* PROJECT_RUDI_PR_DESIGN_NAME = "rudi_pr";

std::unique_ptr<PROJECT_DESIGN> project_build_rudi_pr_design(int base_family);
