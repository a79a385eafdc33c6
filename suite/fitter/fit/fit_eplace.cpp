/*
 * Carries a floating-point placement to and from the atoms by way of two numbered parameters. Both
 * directions index the atoms by id and then visit the netlist's nodes, one packing the coordinates
 * and the other unpacking them. The two packings mirror each other and have to change together.
 */
#include "fitter/fit/fit_eplace.h"

#include "db/db_cdb_atom.h"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <vector>

namespace FIT::KI {

// The header spells the two numbers out for itself; the build stops here if they drift from the
// database's constants.
static_assert(EPLACE_XY_PARAMETER == CDB_EPLACE_XY_PARAMETER && EPLACE_Z_PARAMETER == CDB_EPLACE_Z_PARAMETER);

namespace {

// The atoms of every hierarchy level (blackboxes and ports included) by id, for the ids of the
// netlist's nodes; the first atom the walk meets with an id stands for it.
template <typename NETLIST_T>
auto atoms_by_id(NETLIST_T& atoms, const NETLIST& netlist) {
    constexpr bool is_const = std::is_const_v<NETLIST_T>;
    using NODE = std::conditional_t<is_const, const CDB_ATOM_NODE, CDB_ATOM_NODE>;
    uint32_t bound = 0;
    // One past the largest node id, so indexing by any node of the netlist stays in range. An
    // empty netlist gives 0 and an empty table, and atoms with larger ids are ignored.
    for (const NODE_ID node : netlist.nodes) bound = std::max(bound, node.value + 1);
    std::vector<NODE*> by_id(bound, nullptr);
    auto walk = [&] {
        if constexpr (is_const) return atoms.cnodes(CDB_TRAVERSE_WITH_BOXES, true);
        else return atoms.nodes(CDB_TRAVERSE_WITH_BOXES, true);
    };
    for (NODE* atom : walk())
        if (atom->get_id() < bound && by_id[atom->get_id()] == nullptr) by_id[atom->get_id()] = atom;
    return by_id;
}

}  // namespace

void write_placement_to_eplace(CDB_ATOM_NETLIST* atoms, const NETLIST& netlist, const SYMBOL_TABLE&,
                               const FLOAT_PLACEMENT& placement) {
    if (atoms == nullptr) return;
    const auto by_id = atoms_by_id(*atoms, netlist);
    for (const NODE_ID node : netlist.nodes) {
        CDB_ATOM_NODE* target = by_id[node.value];
        if (target == nullptr || node.value >= placement.locations.size()) continue;
        const FLOAT_LOC& location = placement.locations[node.value];
        // x takes the high 32 bits and y the low ones: x 1.0 and y 2.0 are 0x3F800000 and
        // 0x40000000, stored as 0x3F80000040000000. A negative z goes through 16 bits, so -1 is
        // stored as 0xFFFF and the reader's cast to short restores it.
        target->set_parameter(EPLACE_XY_PARAMETER, uint64_t(std::bit_cast<uint32_t>(location.x)) << 32 |
                                                       std::bit_cast<uint32_t>(location.y));
        target->set_parameter(EPLACE_Z_PARAMETER, uint16_t(location.z));
    }
}

FLOAT_PLACEMENT read_placement_from_eplace(const CDB_ATOM_NETLIST* atoms, const NETLIST& netlist) {
    if (atoms == nullptr) return read_placement_from_atoms({}, netlist);
    const auto by_id = atoms_by_id(*atoms, netlist);
    return read_placement_from_atoms(by_id, netlist);
}

FLOAT_PLACEMENT read_placement_from_atoms(const std::vector<const CDB_ATOM_NODE*>& atoms_by_id, const NETLIST& netlist) {
    FLOAT_PLACEMENT placement;
    // A node skipped below keeps this filler. Both parameters must be present, so an atom holding
    // only one of them counts as unplaced.
    placement.locations.assign(netlist.next_id.value, FLOAT_LOC{FLT_MAX, FLT_MAX, 0});
    for (const NODE_ID node : netlist.nodes) {
        const CDB_ATOM_NODE* atom = node.value < atoms_by_id.size() ? atoms_by_id[node.value] : nullptr;
        uint64_t xy = 0, z = 0;
        if (atom == nullptr || node.value >= placement.locations.size() || !atom->get_parameter(EPLACE_XY_PARAMETER, &xy) ||
            !atom->get_parameter(EPLACE_Z_PARAMETER, &z))
            continue;
        placement.locations[node.value] =
            FLOAT_LOC{std::bit_cast<float>(uint32_t(xy >> 32)), std::bit_cast<float>(uint32_t(xy)), short(uint16_t(z))};
    }
    return placement;
}

}  // namespace FIT::KI
