#pragma once
// The current cell delay in front of an input terminal: the maximum delays of the chain of cell
// edges that leads into its timing node, each node's first fan-in edge taken in turn.
class CDB_ATOM_ITERM;
class TDB_CORNER;
class TDB_NETLIST;

// Internal error "node" when the iterm has no timing node. The sum saturates.
int irtt_cell_delay(const TDB_NETLIST& netlist, const CDB_ATOM_ITERM* iterm, const TDB_CORNER* corner);
