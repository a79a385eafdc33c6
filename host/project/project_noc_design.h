#pragma once
// The built-in design "noc" (base family 29 only, whose die has network-on-chip sites): a
// network-on-chip initiator "noc_module|iniu" fed by core registers and clocked, with its request
// clock, by the design's clock; four of its outputs each feed one interface register
// "noc_module|zipi_<k>", and those feed one or two LUT inputs outside the module, whose LUTs feed
// core registers.
#include "project/project_design.h"

#include <memory>

inline constexpr const char* PROJECT_NOC_DESIGN_NAME = "noc";
inline constexpr int PROJECT_NOC_BASE_FAMILY = 29;

std::unique_ptr<PROJECT_DESIGN> project_build_noc_design(int base_family);
