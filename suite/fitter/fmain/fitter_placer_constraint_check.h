#pragma once
// Why the location constraints of a placer run cannot all be met, found before any atom moves:
// a constraint that lies outside the device or names a Zorvel region without boxes, an exact
// location that names no site or a site of another kind (or one the device forbids), a region
// without a site of the atom's kind, and more atoms of one kind constrained to the same region
// than it has sites of that kind. Empty when none of these stands in the way (the placement may
// still find no room when different regions overlap; the placer then names the atom it could not
// place).
#include "fitter/fmain/fitter_placer_sites.h"
#include "fitter/fmain/fitter_placer_state.h"

#include <string>

std::string placer_constraint_problem(const PLACER_STATE& state, const PLACER_SITES& sites);
