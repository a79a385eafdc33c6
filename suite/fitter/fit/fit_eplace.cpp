#include "fitter/fit/fit_eplace.h"

#include "db/db_cdb_atom.h"

#include <bit>
#include <type_traits>
#include <unordered_map>

namespace FIT::KI {

static_assert(EPLACE_XY_PARAMETER == CDB_EPLACE_XY_PARAMETER && EPLACE_Z_PARAMETER == CDB_EPLACE_Z_PARAMETER);

namespace {

// The atoms of every hierarchy level (blackboxes and ports included) by id.
template <typename NETLIST_T>
auto atoms_by_id(NETLIST_T& atoms) {
    constexpr bool is_const = std::is_const_v<NETLIST_T>;
    using NODE = std::conditional_t<is_const, const CDB_ATOM_NODE, CDB_ATOM_NODE>;
    std::unordered_map<uint32_t, NODE*> by_id;
    auto walk = [&] {
        if constexpr (is_const) return atoms.cnodes(CDB_TRAVERSE_WITH_BOXES, true);
        else return atoms.nodes(CDB_TRAVERSE_WITH_BOXES, true);
    };
    for (NODE* atom : walk()) by_id.emplace(atom->get_id(), atom);
    return by_id;
}

}  // namespace

void write_placement_to_eplace(CDB_ATOM_NETLIST* atoms, const NETLIST& netlist, const SYMBOL_TABLE&,
                               const FLOAT_PLACEMENT& placement) {
    if (atoms == nullptr) return;
    const auto by_id = atoms_by_id(*atoms);
    for (const NODE_ID node : netlist.nodes) {
        const auto atom = by_id.find(node.value);
        if (atom == by_id.end() || node.value >= placement.locations.size()) continue;
        const FLOAT_LOC& location = placement.locations[node.value];
        CDB_ATOM_NODE* target = atom->second;
        target->set_parameter(EPLACE_XY_PARAMETER, uint64_t(std::bit_cast<uint32_t>(location.x)) << 32 |
                                                       std::bit_cast<uint32_t>(location.y));
        target->set_parameter(EPLACE_Z_PARAMETER, uint16_t(location.z));
    }
}

FLOAT_PLACEMENT read_placement_from_eplace(const CDB_ATOM_NETLIST* atoms, const NETLIST& netlist) {
    FLOAT_PLACEMENT placement;
    placement.locations.assign(netlist.next_id.value, FLOAT_LOC{FLT_MAX, FLT_MAX, 0});
    if (atoms == nullptr) return placement;
    const auto by_id = atoms_by_id(*atoms);
    for (const NODE_ID node : netlist.nodes) {
        const auto atom = by_id.find(node.value);
        uint64_t xy = 0, z = 0;
        if (atom == by_id.end() || node.value >= placement.locations.size() ||
            !atom->second->get_parameter(EPLACE_XY_PARAMETER, &xy) || !atom->second->get_parameter(EPLACE_Z_PARAMETER, &z))
            continue;
        placement.locations[node.value] =
            FLOAT_LOC{std::bit_cast<float>(uint32_t(xy >> 32)), std::bit_cast<float>(uint32_t(xy)), short(uint16_t(z))};
    }
    return placement;
}

}  // namespace FIT::KI
