#pragma once
// Comparisons of input terminals that merging passes share. An input without a source, or tied
// to a constant (driven by the netlist's GND or VCC atom), carries a constant level; an input
// that exists nowhere or has no source sits at its atom's default level for the port.
#include "db/db_cdb_atom.h"

// The level an unconnected input takes: 1 for clock enables, 0 for every other port.
int cut_iterm_default_level(DB_INPUT_PORT_TYPE port);
// The constant level the input carries (0 or 1), or -1 when a real signal drives it.
int cut_iterm_constant_level(const CDB_ATOM_ITERM* iterm);
// A connected input that carries only its own default level (a tie that changes nothing).
bool cut_iterm_is_tied_to_default(const CDB_ATOM_ITERM* iterm);

// Same source and inversion, or both at the same constant level; a missing terminal is an
// unconnected one. The atoms are the owners of the terminals (for missing ones).
bool iterms_are_identical(const CDB_ATOM_NODE* atom1, const CDB_ATOM_NODE* atom2, const CDB_ATOM_ITERM* iterm1,
                          const CDB_ATOM_ITERM* iterm2);
// Both are driven by registers, two different ones, whose inputs are identical terminal by
// terminal (with the same inversions).
bool iterms_are_from_different_but_equivalent_registers(const CDB_ATOM_ITERM* iterm1, const CDB_ATOM_ITERM* iterm2);
// The output drives at least one input in the walk of that mode.
bool cdb_is_connected(const CDB_ATOM_OTERM* oterm, CDB_TRAVERSE traverse);
// Makes the MAC's observable outputs visible to later passes (recorded in the call journal).
void cut_add_observable_oterms(const CDB_ATOM_NODE* mac);
