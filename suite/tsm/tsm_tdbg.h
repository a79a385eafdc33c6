#pragma once
// Builds the timing graph of an atom netlist, walked through its hierarchy (the contents of
// blackboxes; a sink's driver followed across boundaries), in the model tsm_tdb.h describes.
//
// The same step brings an existing timing netlist in line with a changed atom netlist: nodes and
// edges that still match keep their ids, the others are deleted (their slots stay, marked -1) and
// new ones are appended; a netlist whose structure was finished and that already matches keeps
// its structure (and its structure generation). An update of a netlist that nothing the builder
// reads has changed since it was last brought in line returns at once (tdbg_is_in_line). Delays are not touched (the delay annotator sets
// them). Each combinational loop is cut at one edge (tsm_tdbg_loops.h), which is disabled, with a
// warning naming the loop and the edge the first time the process meets it.
#include "tsm/tsm_tdb.h"

#include <memory>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;

// A time-borrowing register: a register whose time-borrow configuration value (119) is set.
bool tdbg_is_time_borrowing_register(const CDB_ATOM_NODE* atom);
// Whether data arcs (cell edges to each output of the atom) start at the input terminal: inputs of
// atoms other than ports, blackboxes and registers, but no clock input unless a clock gate's.
bool tdbg_starts_data_arcs(const CDB_ATOM_ITERM* iterm);

std::unique_ptr<TDB_NETLIST> tdbg_build_netlist(CDB_ATOM_NETLIST* atom_netlist);
// Whether the netlist is known to be in line with its atom netlist as it stands: the builder
// brought it in line, and neither the netlist's structure nor anything the builder reads (the
// atom netlists' structure and hierarchy links, the time-borrow values) changed since.
bool tdbg_is_in_line(const TDB_NETLIST& netlist);
// Returns the number of nodes and edges deleted plus added; 0 at once for a netlist in line.
uint32_t tdbg_update_netlist(TDB_NETLIST& netlist);
