#pragma once
// The read-only queries of the fitter-API state: device resources, constraints, macros, particular
// type ids and the atom of a node. The records keep their members under these names, so the
// queries are free functions taking the record. All boxes are inclusive.
#include "fit_state.h"

#include <optional>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;

namespace FIT {

// Device. The count of the resource type's sites in cell (x, y); 0 outside the grid or for a type
// the device does not know.
int resource_count(const DEVICE& device, TYPE_ID type, int x, int y);
// The resource types a node of the type occupies; empty for an unknown type.
const TYPE_ID_SET& demand(const DEVICE& device, TYPE_ID type);
// The boxes of the device's clock regions, region by region.
std::vector<BOX> spine_clock_regions(const DEVICE& device);

// Constraints.
std::vector<CONSTRAINT_ID> constraint_ids(const CONSTRAINTS& constraints);  // ascending
int num_constraints(const CONSTRAINTS& constraints);
// The node's constraint; invalid for none or a node beyond the table.
CONSTRAINT_ID get_constraint(const CONSTRAINTS& constraints, NODE_ID node);
bool is_registered(const CONSTRAINTS& constraints, CONSTRAINT_ID id);
// The three below require a registered id.
const std::string& get_name(const CONSTRAINTS& constraints, CONSTRAINT_ID id);
const NODE_SET& get_nodes(const CONSTRAINTS& constraints, CONSTRAINT_ID id);
const CONSTRAINT_DATA& get_data(const CONSTRAINTS& constraints, CONSTRAINT_ID id);

// An exact constraint whose z is negative locks a point; one with z >= 0 locks a full location.
std::optional<POINT> locked_xy(const CONSTRAINT_DATA& data);
std::optional<LOC_BASE<short>> locked_xyz(const CONSTRAINT_DATA& data);
bool is_locked_xy(const CONSTRAINT_DATA& data);
bool is_locked_xyz(const CONSTRAINT_DATA& data);
// A region's boxes; an exact constraint's point as one box.
BOX_LIST bboxes(const CONSTRAINT_DATA& data);

// Macros.
std::vector<MACRO_ID> macro_ids(const MACROS& macros);  // the used ids, ascending
int num_macros_including_unused(const MACROS& macros);
// The macro of a used id.
const MACROS::MACRO_DATA& macro(const MACROS& macros, MACRO_ID id);

// Particular ids of the symbol table's cache.
TYPE_ID lut_type(const SYMBOL_TABLE& symbols);
OPORT_TYPE_ID carry_out_type(const SYMBOL_TABLE& symbols);

namespace KI {
// The atom with the node's id, or null.
const CDB_ATOM_NODE* to_atom(const CDB_ATOM_NETLIST& atoms, NODE_ID node);
}  // namespace KI

}  // namespace FIT
