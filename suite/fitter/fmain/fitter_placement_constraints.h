#pragma once
// The placement regions of atoms as the fitter design's location constraints give them:
// - a locked location is one box with its sub-location; a coordinate that may take any value
//   spans the device along its axis;
// - membership of a Zorvel region is the region's boxes, and an id that names no region gives a
//   region without boxes (the placer refuses it);
// - an atom without a constraint has no region.
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fmain/fitter_placement_rules.h"

#include <optional>

std::optional<PLACEMENT_REGION> placement_region_of_constraint(const FMAIN_LOCATION_CONSTRAINT& constraint, int cols,
                                                               int rows);
// Looks each atom up in the design by its id; the design must outlive the result.
PLACEMENT_REGION_OF placement_regions_of_design(const FITCC_DESIGN& design, const ROUTE_DEVICE& device);
// The atom's LOCATION_LOCK metadata says LOCKED, or it is a placed zipi register with P2C_ZIPI
// metadata: it keeps the site it holds.
bool atom_location_locked(const CDB_ATOM_NODE* atom);
