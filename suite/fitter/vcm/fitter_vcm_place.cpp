/*
 * Matches atoms with placement sites. An atom's type is mapped to one site kind, and the other two
 * functions build on that mapping: one checks a given location against it, the other searches a
 * tile for an unoccupied block of that kind. Nothing is placed here; the results are only answers
 * for the caller.
 */
#include "fitter/vcm/fitter_vcm_place.h"

#include "db/db_cut.h"
#include "ddb/ddb_dev_element.h"

#include <algorithm>
#include <vector>

DEV_ELEMENT_ENUM vcm_site_kind_of(const CDB_ATOM_NODE* atom) {
    // A network-on-chip initiator is named by its default element, whatever its atom type.
    if (atom->get_default_dev_element() == DEV_ELEMENT_NOC_INIU) return DEV_ELEMENT_NOC_INIU;
    switch (atom->get_atom_type()) {
        case CDB_ATOM_TYPE_LCELL_COMB: return DEV_ELEMENT_LCELL_COMB;
        case CDB_ATOM_TYPE_FF: return DEV_ELEMENT_FF;
        case CDB_ATOM_TYPE_LUTRAM: return DEV_ELEMENT_LUTRAM;
        case CDB_ATOM_TYPE_RAM: return DEV_ELEMENT_RAM;
        case CDB_ATOM_TYPE_MAC: return DEV_ELEMENT_DSP;
        case CDB_ATOM_TYPE_IO_PAD: return DEV_ELEMENT_IO_PAD;
        case CDB_ATOM_TYPE_IO_IBUF: return DEV_ELEMENT_IO_IBUF;
        case CDB_ATOM_TYPE_IO_OBUF: return DEV_ELEMENT_IO_OBUF;
        case CDB_ATOM_TYPE_CLKGATE: return DEV_ELEMENT_SCLK_GATE;
        case CDB_ATOM_TYPE_UIB: return DEV_ELEMENT_UIB;
        case CDB_ATOM_TYPE_ESRAM: return DEV_ELEMENT_ESRAM;
        // Two atom types share the one PLL site kind.
        case CDB_ATOM_TYPE_IOPLL:
        case CDB_ATOM_TYPE_CMU_FPLL: return DEV_ELEMENT_PLL;
        default: return DEV_ELEMENT_INVALID;
    }
}

std::optional<uint32_t> vcm_location_element(const CDB_ATOM_NODE* atom, int32_t location, const DYGR_DIE_INFO& die) {
    // This is a present value that holds the invalid kind, not an empty optional: callers must
    // tell "allowed, without a kind" from "not allowed".
    if (location == -1) return DEV_ELEMENT_INVALID;
    const auto gid = static_cast<DEV_GID>(location);
    // Locations below -1 are looked up as routing sites instead of place blocks. Only a
    // zipi-marked register fits there, and the kind comes from the site, not from the atom's type.
    if (location < -1) {
        const DYGR_ROUTE_INFO& route_info = *die.get_route_info();
        if (!CUT_ATOM_UTIL::is_zipi_marked_reg(atom) || !route_info.is_zipi_site(gid)) return std::nullopt;
        return route_info.get_dev_element_from_gid(gid);
    }
    const DYGR_PLACE_BLOCK* block = die.get_place_info()->get_place_block(gid);
    const DEV_ELEMENT_ENUM kind = vcm_site_kind_of(atom);
    // The test for the invalid kind has to stand on its own, or an atom that takes no site would
    // match a block that also reports the invalid kind.
    if (block == nullptr || kind == DEV_ELEMENT_INVALID || block->get_element_enum() != kind) return std::nullopt;
    return kind;
}

namespace {

// The place blocks of the tile that hold the kind, in ascending z.
std::vector<DEV_GID> sites_of_kind(const DYGR_PLACE_INFO& place_info, int x, int y, DEV_ELEMENT_ENUM kind) {
    std::vector<DEV_GID> sites;
    for (DEV_GID gid : place_info.get_place_block_gids(x, y))
        if (place_info.get_place_block(gid)->get_element_enum() == kind) sites.push_back(gid);
    return sites;
}

}  // namespace

std::optional<int32_t> vcm_free_site_at(const CDB_ATOM_NODE* atom, DYGR_XY xy, const CDB_ATOM_NETLIST& netlist,
                                        const DYGR_PLACE_INFO& place_info) {
    const DEV_ELEMENT_ENUM kind = vcm_site_kind_of(atom);
    // Coordinates outside the grid are answered with none before the tile is looked up; so are
    // atoms that take no site.
    if (kind == DEV_ELEMENT_INVALID || xy.y < 0 || xy.y >= place_info.get_num_rows() || xy.x < 0 ||
        xy.x >= place_info.get_num_cols())
        return std::nullopt;
    // An I/O tile at the die's left or right edge stands for the nearest core tile of its row that
    // holds the kind, next to where its pins enter the fabric (the column beside it may hold
    // other blocks).
    std::vector<DEV_GID> candidates = sites_of_kind(place_info, xy.x, xy.y, kind);
    const int last = place_info.get_num_cols() - 1;
    // With 10 columns, a tile at x = 9 without the kind tries x = 8, 7 and so on down to 1, and
    // one at x = 0 tries 1 up to 8. The walk stops at the first column that has sites of the kind,
    // even if all of them turn out to be occupied, and the answer is then none.
    if (xy.x == 0 || xy.x == last) {
        const int step = xy.x == 0 ? 1 : -1;
        for (int x = xy.x + step; candidates.empty() && x > 0 && x < last; x += step)
            candidates = sites_of_kind(place_info, x, xy.y, kind);
    }
    // Occupancy comes from the atoms' own locations, so each call passes over the whole netlist.
    // The asking atom is not exempt: if it is in the netlist, the site it holds now counts as
    // taken.
    for (const CDB_ATOM_NODE* other : netlist.cnodes(CDB_TRAVERSE_HIERARCHY)) {
        const auto taken = std::find(candidates.begin(), candidates.end(), static_cast<DEV_GID>(other->get_location_index()));
        if (taken != candidates.end()) candidates.erase(taken);
    }
    // Erasing keeps the order of the rest, so the front is still the lowest free z.
    if (candidates.empty()) return std::nullopt;
    return static_cast<int32_t>(candidates.front());
}
