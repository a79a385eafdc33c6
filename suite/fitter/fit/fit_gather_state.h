#pragma once
// Builds the fitter-API state from the suite's atom netlist and the device's placement grid.
//
// Every atom of the hierarchical walk (blackbox contents in place of the blackbox, top-level ports
// included) becomes a node whose id is the atom's id; vectors "by node" are sized by the largest
// id + 1 and hold neutral entries for ids that are no node; of atoms sharing an id, the first
// walked is the node and the others are left out. Node and port types are named from fixed
// tables (fit_gather_parts.h), all of whose entries the symbol table holds; registers are
// "FF:LAB", "FF:ZIPI" or "FF:IO" by where they sit. Connections are followed across hierarchy
// boundaries to the real driver, an input fed by a clock buffer is a global edge (On), the
// hierarchy forest has one root for the top netlist with a plain entry per blackbox and a leaf per
// node, and an atom on a place block gets that block's (x, y, z). The float placement is the one
// the atoms hold (read_placement_from_eplace). The device's resources come from the grid's sites,
// its regions are the sector clock regions; carry chains and LUTRAMs become macros; the design's
// location constraints and LOCATION_LOCK become constraints. Routing, guided hints and parameter
// values stay empty.
#include "fit_state.h"

class CDB_ATOM_NETLIST;
class DYGR_PLACE_INFO;
class FITCC_DESIGN;
class FITCC_ENV;

namespace FIT::KI {

// The state of the environment's atom netlist on the current device's grid; an empty state when
// the environment has no atom netlist.
STATE gather_state(FITCC_ENV* env);
// The state of an atom netlist on a placement grid (null: no grid, every node unplaced, no
// device) with the location constraints of a design (null: none).
STATE gather_state(const CDB_ATOM_NETLIST& atoms, const DYGR_PLACE_INFO* grid, const FITCC_DESIGN* design = nullptr);
// The placement of that state alone, without gathering the rest (the device above all).
PLACEMENT gather_placement(FITCC_ENV* env);
PLACEMENT gather_placement(const CDB_ATOM_NETLIST& atoms, const DYGR_PLACE_INFO* grid);

// The inverse of the gathered placement: each atom whose node the placement locates goes to the
// place block at its (x, y, z) on the current device's grid; then the placer places the atoms
// the placement leaves unplaced (zipi registers, which sit on routing), keeping the others where
// they are. False, with no atom moved, when a location names no block of the grid; false when
// the placer fails. Nothing to do (true) without an atom netlist or a device.
bool place_atoms_from_state(FITCC_ENV* env, const PLACEMENT& placement);

}  // namespace FIT::KI
