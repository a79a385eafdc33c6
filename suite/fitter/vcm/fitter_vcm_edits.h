#pragma once
// The netlist, placement and parameter edits of the change manager. Each edit is made at once and
// returns the action that takes it back exactly: a connection change restores the previous
// driver with its fanout order, a move restores the location index and element, a parameter
// change restores the previous value or its absence.
#include "db/db_cdb_atom.h"
#include "fitter/vcm/fitter_vcm_journal.h"

#include <cstdint>

// Connects the input terminal to the output terminal of its netlist; null disconnects it.
VCM_JOURNAL::UNDO vcm_reconnect(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm);
// Gives the atom a location index and its element kind.
VCM_JOURNAL::UNDO vcm_move(CDB_ATOM_NODE* atom, int32_t location_index, uint32_t element);
// Stores a configuration value of the atom.
VCM_JOURNAL::UNDO vcm_set_parameter(CDB_ATOM_NODE* atom, int parameter, int64_t value);
// Takes ownership of an atom that belongs to no netlist yet; undone, the atom is deleted.
VCM_JOURNAL::UNDO vcm_adopt_atom(CDB_ATOM_NETLIST* netlist, CDB_ATOM_NODE* atom);

// The atom with the id in the netlist or below its blackboxes; null when none.
CDB_ATOM_NODE* vcm_find_atom(const CDB_ATOM_NETLIST* netlist, uint32_t atom_id);
// The terminal a logical port names; null when the atom or the terminal does not exist or the
// port names the other direction.
CDB_ATOM_ITERM* vcm_find_iterm(const CDB_ATOM_NETLIST* netlist, const CDB_ATOM_LOGICAL_PORT& port);
CDB_ATOM_OTERM* vcm_find_oterm(const CDB_ATOM_NETLIST* netlist, const CDB_ATOM_LOGICAL_PORT& port);
