#pragma once
// What preserved partitions hold against the placer. An atom of a netlist that is not modifiable
// keeps its location; atoms of the design database's unmodifiable partition netlists that the
// placed hierarchy does not hold (the atoms blackboxing hides, matched by atom id) keep their
// sites from everybody else.
#include "db/db_cdb_atom.h"

#include <cstdint>
#include <vector>

bool placement_kept_by_preservation(const CDB_ATOM_NODE* atom);
// Their locations, ascending, without repeats; empty without a current design.
std::vector<int32_t> placement_sites_of_hidden_preserved_atoms(CDB_ATOM_NETLIST& placed);
