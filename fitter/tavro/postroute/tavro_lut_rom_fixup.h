#pragma once
// The LUT-ROM fix-up: LUTRAM cells that the fitter created to serve as ROMs lose the connections of
// their write-side inputs.
#include "db/db_cdb_atom.h"

#include <vector>

// Appends, in walk order, the LUTRAMs whose hierarchical name holds "FITTER_CREATED_MLAB_CELL" and
// whose input of port type 35 no signal drives (missing, unconnected or tied to a constant) or
// whose input of port type 41 is tied low.
void collect_lutrom_fixup_cells(CDB_ATOM_NETLIST::NODE_RANGE atoms, std::vector<CDB_ATOM_NODE*>& cells);
