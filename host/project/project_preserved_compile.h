#pragma once
// Preserved partitions: the earlier compile they keep, made by the host before the compile.
//
// When the design has preserved partitions, it is placed and routed once on the current device
// with the stand-in placer and router, at the sites the design's LOCATION assignments give; the
// atoms of preserved partitions keep their locations, the others go back to those the project
// gave them, to be placed afresh by the compile. Each preserved
// partition's share of that routing becomes the "routing" model of its DEFAULT state, whose
// snapshot record becomes "final" and which is marked read-only (its netlist no longer
// modifiable). Nothing happens for a design without preserved partitions.
#include "project/project_design.h"

#include <string>

class KHD_DESIGN;

// The partitions are the design database's registration of the design's (matched by name). An
// error text when the design cannot be placed or routed; the partitions' states are then unchanged.
std::string project_precompile_preserved_partitions(const PROJECT_DESIGN& input, KHD_DESIGN& design);
