#pragma once
// The steps of gathering a fitter-API state that read more than the atom netlist: the symbol
// tables' names, the device's resources, the macros and the constraints.
#include "fit_state.h"

#include <string>
#include <vector>

class CDB_ATOM_NODE;
class DYGR_PLACE_INFO;
class FITCC_DESIGN;

namespace FIT::KI {

// Node types. The fixed types come first, in this order, whether a node has them or not; the
// other atom types follow by their names as they are met.
inline constexpr const char* FIXED_NODE_TYPES[] = {"LCELL_COMB", "LOGIC_MODULE", "FF:LAB", "FF:ZIPI", "FF:IO",
                                                  "LUTRAM",     "RAM",          "MAC",    "FP_MAC"};
// The node type name of an atom: a register by where it sits ("FF:ZIPI", "FF:IO" or "FF:LAB"),
// any other atom by its type name.
const char* node_type_name(const CDB_ATOM_NODE& atom);
// The name of a port type number, "PORT_<number>" for a number the table does not name.
std::string iport_name(int32_t port);
std::string oport_name(int32_t port);
// Adds the fixed node types and every named port type to an empty symbol table.
void add_fixed_symbols(SYMBOL_TABLE& symbols);
// Adds a node type (with its empty per-type lists and its core class) unless it is known.
TYPE_ID add_node_type(SYMBOL_TABLE& symbols, const std::string& name);
// The cache's type ids, looked up by name.
void fill_symbol_cache(SYMBOL_TABLE& symbols);

// The device's cells, resources, demand and sector clock regions from the placement grid.
void gather_device(const DYGR_PLACE_INFO& grid, SYMBOL_TABLE& symbols, DEVICE& device);

// One Clique macro per carry chain and one LUTRAM macro per LUTRAM node.
MACROS gather_macros(const SYMBOL_TABLE& symbols, const NETLIST& netlist);

// The location constraints of the design (null: none) and the LOCATION_LOCK of placed atoms, for
// the nodes' atoms (node id = atom id).
void gather_constraints(const std::vector<const CDB_ATOM_NODE*>& atoms, const FITCC_DESIGN* design,
                        const DYGR_PLACE_INFO* grid, size_t node_bound, CONSTRAINTS& constraints, RAW_CONSTRAINTS& raw);

}  // namespace FIT::KI
