#pragma once
// The current delays a re-route pass compares with when it does not ask the change manager: the
// arc records' delays per segment, and the cell delay in front of an input terminal.
#include "setup_repair/tavro_irtt_forest.h"

class TDB_CORNER;
class TDB_NETLIST;

// Per leaf of the forest the (min_delay, max_delay) of the arc records from the leaf up through
// the zipi-marked registers in front of it that sit on no site (negative location), driver side
// first; (0, 100) for an iterm without a record. A placed register ends the walk, and so does a
// register met twice.
IRTT_DELAY_TABLE irtt_current_delays_from_arcs(const IRTT_ITERM_FOREST& forest, const IRTT_ARC_TABLE& arc_info);

// The maximum delays of the chain of cell edges leading into the iterm's timing node, each node's
// first fan-in edge taken in turn (data edges only for keepers); the sum saturates. Internal
// error "node" when the iterm has no timing node.
int irtt_cell_delay(const TDB_NETLIST& netlist, const CDB_ATOM_ITERM* iterm, const TDB_CORNER* corner);
