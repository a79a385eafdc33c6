/*
 * Answers read-only questions about the device, constraint, macro and symbol table records. Device
 * lookups and the search for a node's constraint answer an id or cell out of range with zero, an
 * empty set or an invalid id, while the getters that take a constraint or macro id raise an
 * internal error. Results returned by reference point into the record passed in, or to a shared
 * empty set, so they last no longer than that record's contents.
 */
#include "fitter/fit/fit_queries.h"

#include "db/db_cdb_atom.h"
#include "tavro_internal_error.h"

namespace FIT {
namespace {
constexpr const char* QUERIES_SOURCE = "fitter/fit/fit_queries";

// Gives demand() something to refer to when a type has no entry.
const TYPE_ID_SET EMPTY_TYPE_SET;

// The id is checked against the constraints vector, not against the records being read, so the
// name and node vectors must be kept as long as that one.
template <typename RECORDS, typename ID>
const auto& registered_entry(const RECORDS& records, const CONSTRAINTS& constraints, ID id) {
    if (!is_registered(constraints, id)) tavro_internal_error("is_registered(id)", QUERIES_SOURCE, __LINE__);
    return records[size_t(id.value)];
}

const EXACT_CONSTRAINT_DATA* exact(const CONSTRAINT_DATA& data) {
    return std::get_if<EXACT_CONSTRAINT_DATA>(&data.constraint);
}
}  // namespace

int resource_count(const DEVICE& device, TYPE_ID type, int x, int y) {
    if (x < 0 || y < 0 || x >= device.nx || y >= device.ny || !type.is_valid()) return 0;
    // Cells are numbered row by row and map to an entry of phys_loc: with nx = 10, cell (3, 2) is
    // number 23. A negative entry means no sites.
    const size_t cell = size_t(x) + size_t(y) * size_t(device.nx);
    if (cell >= device.phys_loc_index.size()) return 0;
    const int index = device.phys_loc_index[cell];
    if (index < 0 || size_t(index) >= device.phys_loc.size()) return 0;
    int count = 0;
    // Each match adds one, so a type listed twice in the cell counts as two sites.
    for (TYPE_ID site : device.phys_loc[size_t(index)].types) count += site == type;
    return count;
}

const TYPE_ID_SET& demand(const DEVICE& device, TYPE_ID type) {
    return type.is_valid() && type.value < device.demand.size() ? device.demand[type.value] : EMPTY_TYPE_SET;
}

std::vector<BOX> spine_clock_regions(const DEVICE& device) {
    std::vector<BOX> boxes;
    for (const std::vector<BOX>& region : device.regions) boxes.insert(boxes.end(), region.begin(), region.end());
    return boxes;
}

std::vector<CONSTRAINT_ID> constraint_ids(const CONSTRAINTS& constraints) {
    std::vector<CONSTRAINT_ID> ids;
    ids.reserve(constraints.constraints.size());
    for (size_t id = 0; id < constraints.constraints.size(); ++id) ids.emplace_back(int(id));
    return ids;
}

int num_constraints(const CONSTRAINTS& constraints) { return int(constraints.constraints.size()); }

CONSTRAINT_ID get_constraint(const CONSTRAINTS& constraints, NODE_ID node) {
    if (!node.is_valid() || node.value >= constraints.node_to_constraint.size()) return CONSTRAINT_ID();
    return constraints.node_to_constraint[node.value];
}

// Ids are dense indices: with three constraints, 0, 1 and 2 are registered.
bool is_registered(const CONSTRAINTS& constraints, CONSTRAINT_ID id) {
    return id.is_valid() && id.value >= 0 && size_t(id.value) < constraints.constraints.size();
}

const std::string& get_name(const CONSTRAINTS& constraints, CONSTRAINT_ID id) {
    return registered_entry(constraints.constraint_names, constraints, id);
}

const NODE_SET& get_nodes(const CONSTRAINTS& constraints, CONSTRAINT_ID id) {
    return registered_entry(constraints.constraint_to_nodes, constraints, id);
}

const CONSTRAINT_DATA& get_data(const CONSTRAINTS& constraints, CONSTRAINT_ID id) {
    return registered_entry(constraints.constraints, constraints, id);
}

// The sign of z decides between the two lock queries: (5, 7, -1) yields the point (5, 7) here and
// nothing from locked_xyz, while (5, 7, 0) does the reverse. A region yields nothing from either.
std::optional<POINT> locked_xy(const CONSTRAINT_DATA& data) {
    const EXACT_CONSTRAINT_DATA* lock = exact(data);
    if (lock == nullptr || lock->point.z >= 0) return std::nullopt;
    return POINT{lock->point.x, lock->point.y};
}

std::optional<LOC_BASE<short>> locked_xyz(const CONSTRAINT_DATA& data) {
    const EXACT_CONSTRAINT_DATA* lock = exact(data);
    if (lock == nullptr || lock->point.z < 0) return std::nullopt;
    return lock->point;
}

bool is_locked_xy(const CONSTRAINT_DATA& data) { return locked_xy(data).has_value(); }
bool is_locked_xyz(const CONSTRAINT_DATA& data) { return locked_xyz(data).has_value(); }

BOX_LIST bboxes(const CONSTRAINT_DATA& data) {
    if (const auto* region = std::get_if<REGION_CONSTRAINT_DATA>(&data.constraint)) return region->bboxes;
    // Reached when the constraint is no region; exact() must then be non-null. Both corners are
    // the same point, which as an inclusive box covers one cell.
    const POINT point{exact(data)->point.x, exact(data)->point.y};
    BOX_LIST boxes;
    const BOX box{point, point};
    boxes.append_range(&box, &box + 1);
    return boxes;
}

// Unused slots keep their index, so the ids may have gaps: with slots 0 and 2 filled the result is
// 0, 2, although num_macros_including_unused gives 3.
std::vector<MACRO_ID> macro_ids(const MACROS& macros) {
    std::vector<MACRO_ID> ids;
    for (size_t id = 0; id < macros.macros.size(); ++id)
        if (macros.macros[id].has_value()) ids.emplace_back(int(id));
    return ids;
}

int num_macros_including_unused(const MACROS& macros) { return int(macros.macros.size()); }

const MACROS::MACRO_DATA& macro(const MACROS& macros, MACRO_ID id) {
    // The range tests come first so that the slot is read only at a valid index; the last test
    // rejects an unused slot.
    if (!(id.is_valid() && id.value >= 0 && size_t(id.value) < macros.macros.size() && macros.macros[size_t(id.value)]))
        tavro_internal_error("macro id in use", QUERIES_SOURCE, __LINE__);
    return *macros.macros[size_t(id.value)];
}

TYPE_ID lut_type(const SYMBOL_TABLE& symbols) { return symbols.cache.lut_type; }
OPORT_TYPE_ID carry_out_type(const SYMBOL_TABLE& symbols) { return symbols.cache.carry_out_type; }

namespace KI {
// The node id doubles as the atom id.
const CDB_ATOM_NODE* to_atom(const CDB_ATOM_NETLIST& atoms, NODE_ID node) {
    return node.is_valid() ? atoms.get_atom_by_id(node.value) : nullptr;
}
}  // namespace KI

}  // namespace FIT
