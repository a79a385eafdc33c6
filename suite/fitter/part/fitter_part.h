#pragma once
// The suite's partitioner (fitter_part): the problem, the netlist with its builder, the result
// hierarchy and the min-cut solve.
#include "fitter/part/fitter_part_hierarchy.h"
#include "fitter/part/fitter_part_netlist.h"
#include "fitter/part/fitter_part_problem.h"
#include "fitter/part/fitter_part_solve.h"
