#pragma once
// The floating-point placement exchanged with the atom netlist. Each node's (x, y, z) is kept on
// its atom (the atom of the node's id, found at any hierarchy level) as two numbered atom
// parameters: the bit patterns of x and y in one, z in the other, so values survive exactly
// (FLT_MAX included, which marks a node without a location).
#include "fit_state.h"

#include <cstdint>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;

namespace FIT::KI {

// The atom parameters of CDB_EPLACE_XY_PARAMETER and CDB_EPLACE_Z_PARAMETER (db_cdb_atom_node.h).
inline constexpr uint32_t EPLACE_XY_PARAMETER = 0xEF000001u;
inline constexpr uint32_t EPLACE_Z_PARAMETER = 0xEF000002u;

// Writes the location of every node of the netlist to its atom; nodes whose id has no atom (or no
// location in the placement) are passed over. The symbol table is not needed by this netlist.
void write_placement_to_eplace(CDB_ATOM_NETLIST* atoms, const NETLIST& netlist, const SYMBOL_TABLE& symbol_table,
                               const FLOAT_PLACEMENT& placement);
// The placement held on the atoms of the netlist's nodes, by node id; a node whose atom holds no
// location (or has no atom) is unplaced (FLT_MAX).
FLOAT_PLACEMENT read_placement_from_eplace(const CDB_ATOM_NETLIST* atoms, const NETLIST& netlist);
// As above, with each node's atom given by id (null or beyond the vector: no atom).
FLOAT_PLACEMENT read_placement_from_atoms(const std::vector<const CDB_ATOM_NODE*>& atoms_by_id, const NETLIST& netlist);

}  // namespace FIT::KI
