#pragma once
// The leaf regions of a partitioner run, recorded as the netlist's compiler-placed regions so that
// the prefit operations can constrain atoms to them.
#include "db/db_cdb_atom.h"
#include "fitter/part/fitter_part.h"

#include <cstdint>

// The region kind of the partitioner's regions, and the owner of each: the netlist's top level,
// which carries no instance name (id 0).
inline constexpr int32_t TAVRO_PARTITIONER_REGION_KIND = 2;
inline constexpr uint32_t TAVRO_ROOT_INSTANCE_ID = 0;

// Replaces the netlist's regions of that kind by one region per leaf bucket of the hierarchy, in
// leaf order, with inclusive corners; prints the first 21 (print_partitioner_region). Returns the
// number of regions.
int32_t tavro_record_partitioner_regions(CDB_ATOM_NETLIST& netlist, const PARTITIONER::SOLVE::HIERARCHY& hierarchy);

// The level-2 debug line of one region.
void print_partitioner_region(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
