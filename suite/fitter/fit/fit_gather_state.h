#pragma once
// Builds the fitter-API state from the suite's atom netlist and the device's placement grid.
//
// Every atom of the hierarchical walk (blackbox contents in place of the blackbox, top-level ports
// included) becomes a node whose id is the atom's id; vectors "by node" are sized by the largest
// id + 1 and hold neutral entries for ids that are no node; of atoms sharing an id, the first
// walked is the node and the others are left out. Atom types become node types (named
// as the suite names them), port types become port types (named by their number), connections
// are followed across hierarchy boundaries to the real driver, the hierarchy forest has one root
// for the top netlist with a plain entry per blackbox and a leaf per node, and an atom on a place
// block gets that block's (x, y, z). The float placement is the one the atoms hold
// (read_placement_from_eplace). Region and location constraints are left empty.
#include "fit_state.h"

class CDB_ATOM_NETLIST;
class DYGR_PLACE_INFO;
class FITCC_ENV;

namespace FIT::KI {

// The state of the environment's atom netlist on the current device's grid; an empty state when
// the environment has no atom netlist.
STATE gather_state(FITCC_ENV* env);
// The state of an atom netlist on a placement grid (null: no grid, every node unplaced).
STATE gather_state(const CDB_ATOM_NETLIST& atoms, const DYGR_PLACE_INFO* grid);

}  // namespace FIT::KI
