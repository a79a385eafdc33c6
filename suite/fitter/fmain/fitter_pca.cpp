#include "fitter/fmain/fitter_pca.h"

#include "db/db_cut.h"
#include "ddb/ddb_dygr.h"
#include "fitter/vcm/fitter_vcm_place.h"
#include "stand_in/stand_in_journal.h"
#include "stand_in/stand_in_rendezvous.h"

#include <algorithm>

namespace PCA {

namespace {

bool is_core_kind(DEV_ELEMENT_ENUM kind) {
    switch (kind) {
        case DEV_ELEMENT_LCELL_COMB:
        case DEV_ELEMENT_FF:
        case DEV_ELEMENT_LUTRAM:
        case DEV_ELEMENT_RAM:
        case DEV_ELEMENT_DSP: return true;
        default: return false;
    }
}

const DYGR_DIE_INFO* die_of(const DEV_DEVICE* device) {
    return device && device->get_die_info() ? device->get_die_info()->get_dygr_die_info() : nullptr;
}

void release(DEVICE_DATA* data) { delete data; }

// A zipi register placed only early has no site yet: the placer puts it on the routing or on a
// core site, so it counts in no tile.
bool is_early_placed_zipi_register(const CDB_ATOM_NODE& atom) {
    return atom.get_location_index() == -1 && CUT_ATOM_UTIL::is_zipi_marked_reg(&atom) &&
           atom.get_eplace_location(nullptr, nullptr);
}

// The tile of the atom's site; for an atom without one, the tile of the early placement that the
// standalone placement left on it (a partitioner places atoms only there); FIT::UNPLACED when it
// has neither. A tile beyond the coordinates' range stays beyond the grid.
FIT::POINT core_tile(const CDB_ATOM_NODE& atom, const DYGR_DIE_INFO& die) {
    const auto coordinate = [](int32_t value) { return short(std::min<int32_t>(value, FIT::UNPLACED)); };
    if (atom.get_location_index() >= 0) {
        if (const DYGR_PLACE_BLOCK* block = die.get_place_info()->get_place_block(DEV_GID(atom.get_location_index())))
            return FIT::POINT{coordinate(block->get_x()), coordinate(block->get_y())};
        return FIT::POINT{FIT::UNPLACED, FIT::UNPLACED};
    }
    int32_t x = 0, y = 0;
    if (atom.get_eplace_location(&x, &y)) return FIT::POINT{coordinate(x), coordinate(y)};
    return FIT::POINT{FIT::UNPLACED, FIT::UNPLACED};
}

}  // namespace

DEVICE_DATA::DEVICE_DATA(const DEV_DEVICE& device) {
    const DYGR_PLACE_INFO& place = *die_of(&device)->get_place_info();
    m_nx = place.get_num_cols();
    m_ny = place.get_num_rows();
    m_core_sites.assign(size_t(m_nx) * size_t(m_ny), 0);
    for (const DYGR_PLACE_BLOCK& block : place.get_place_blocks()) {
        if (is_core_kind(block.get_element_enum())) ++m_core_sites[size_t(block.get_y()) * size_t(m_nx) + size_t(block.get_x())];
    }
}

KI::DEVICE_DATA_PTR KI::create_device(const DEV_DEVICE* device) {
    journal_record("PCA::KI::create_device", device ? "device" : "null");
    stand_in_rendezvous_arrive();
    if (die_of(device) == nullptr) return {nullptr, release};
    return {new DEVICE_DATA(*device), release};
}

CORE_PLACEMENT KI::gather_core_placement(const CDB_ATOM_NETLIST* netlist, const DEV_DEVICE* device) {
    CORE_PLACEMENT placement;
    const DYGR_DIE_INFO* die = die_of(device);
    if (netlist == nullptr || die == nullptr) return placement;
    for (const CDB_ATOM_NODE* atom : netlist->cnodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!is_core_kind(vcm_site_kind_of(atom)) || CUT_ATOM_UTIL::is_periphery_ff(atom) ||
            CUT_ATOM_UTIL::is_zipi_marked_reg_with_place_check(atom, true) || is_early_placed_zipi_register(*atom)) {
            continue;
        }
        placement[atom->get_id()] = core_tile(*atom, *die);
    }
    return placement;
}

bool run_pca(const DEVICE_DATA* device, const CORE_PLACEMENT& placement) {
    journal_record("PCA::run_pca", std::to_string(placement.size()) + " core atoms");
    if (device == nullptr) return false;
    std::vector<int> used(size_t(device->nx()) * size_t(device->ny()), 0);
    for (const auto& entry : placement) {
        const FIT::POINT& at = entry.value;
        if (at.x < 0 || at.y < 0 || at.x >= device->nx() || at.y >= device->ny()) return false;
        if (++used[size_t(at.y) * size_t(device->nx()) + size_t(at.x)] > device->core_sites(at.x, at.y)) return false;
    }
    return true;
}

}  // namespace PCA
