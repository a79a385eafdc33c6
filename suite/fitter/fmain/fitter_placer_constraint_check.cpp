/*
 * Finds location constraints that cannot be met by counting sites, and puts the first one met into
 * words for the user. One pass over the atoms groups them by region and site kind. A group's first
 * atom has its sites counted, and every atom is then weighed against that count. The pass ends at
 * the first problem in atom order, so the message never covers a second one.
 */
#include "fitter/fmain/fitter_placer_constraint_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// A box from (1,2) to (3,4) with z 5 reads "(1,2)-(3,4) sub-location 5"; a negative z stands for
// no particular sub-location and adds nothing.
std::string text_of(const PLACEMENT_REGION& region) {
    std::string text;
    for (const PLACEMENT_BOX& box : region.boxes)
        text += fmt::format("{}({},{})-({},{})", text.empty() ? "" : " ", box.x0, box.y0, box.x1, box.y1);
    if (region.z >= 0) text += " sub-location " + std::to_string(region.z);
    return text;
}

// The box cut down to the die; none when nothing of it is on the die.
std::optional<PLACEMENT_BOX> on_die(const PLACEMENT_BOX& box, int cols, int rows) {
    // With 10 columns, x from -2 to 12 becomes 0 to 9, while x from 12 to 15 becomes 12 to 9:
    // crossed bounds mean that nothing is left.
    const PLACEMENT_BOX cut{std::max(box.x0, 0), std::max(box.y0, 0), std::min(box.x1, cols - 1), std::min(box.y1, rows - 1)};
    if (cut.x0 > cut.x1 || cut.y0 > cut.y1) return std::nullopt;
    return cut;
}

// The number of distinct locations of the kind inside the region.
size_t count_sites(const PLACER_SITES& sites, const ROUTE_DEVICE& device, const PLACEMENT_REGION& region,
                   DEV_ELEMENT_ENUM kind) {
    // A set, since boxes of one region may overlap: a location found through two of them must
    // count once, or the room would be overstated.
    std::set<int32_t> found;
    for (const PLACEMENT_BOX& box : region.boxes) {
        const auto cut = on_die(box, sites.cols(), sites.rows());
        if (!cut) continue;
        for (int y = cut->y0; y <= cut->y1; ++y)
            for (int x = cut->x0; x <= cut->x1; ++x)
                for (int32_t location : sites.at(kind, x, y))
                    if (placement_in_region(device, region, location)) found.insert(location);
    }
    return found.size();
}

// Why the region holds no site for the atom.
std::string no_site_reason(const PLACER_SITES& sites, const ROUTE_DEVICE& device, const CDB_ATOM_NODE* atom,
                           const PLACEMENT_REGION& region) {
    const std::string constraint = "the location constraint of " + placement_atom_name(atom);
    if (region.boxes.empty()) return constraint + " names a region without boxes";
    const auto on_the_die = [&](const PLACEMENT_BOX& box) { return on_die(box, sites.cols(), sites.rows()).has_value(); };
    // One box that touches the die is enough to go on to the narrower reasons below.
    const bool reaches_die = std::any_of(region.boxes.begin(), region.boxes.end(), on_the_die);
    if (!reaches_die) return constraint + " lies outside the device: " + text_of(region);
    const PLACEMENT_BOX& box = region.boxes.front();
    // Only a single box of one tile together with a sub-location names one exact site, so only
    // then can a missing site be told from an unsuitable one.
    if (region.boxes.size() == 1 && box.x0 == box.x1 && box.y0 == box.y1 && region.z >= 0) {
        if (device.place_info().get_location_gid(box.x0, box.y0, region.z) == DEV_ILLEGAL_GLOBAL_ID)
            return constraint + " names a site that does not exist: " + text_of(region);
        return constraint + " names a site of another kind or one the device forbids: " + text_of(region);
    }
    return constraint + " holds no site of its kind: " + text_of(region);
}

}  // namespace

std::string placer_constraint_problem(const PLACER_STATE& state, const PLACER_SITES& sites) {
    struct GROUP {
        size_t atoms = 0;
        size_t sites = 0;
        const CDB_ATOM_NODE* first = nullptr;
    };
    std::map<std::pair<PLACEMENT_REGION, DEV_ELEMENT_ENUM>, GROUP> groups;
    for (size_t a = 0; a < state.atoms().size(); ++a) {
        const std::optional<PLACEMENT_REGION>& region = state.region(int(a));
        if (!region) continue;
        const CDB_ATOM_NODE* atom = state.atoms()[a];
        const PLACER_STATE::MACRO& macro = state.macros()[size_t(state.macro_of(int(a)))];
        // Atoms of a macro on routing compete for zipi sites, so they count against the macro's
        // zipi kind instead of their own.
        const DEV_ELEMENT_ENUM kind = macro.on_routing ? macro.zipi_kind : placement_site_kind(atom);
        // An existing group is left as it is, so the sites are counted once per region and kind,
        // however many atoms share them.
        auto [entry, fresh] = groups.try_emplace({*region, kind});
        GROUP& group = entry->second;
        if (fresh) {
            group.sites = count_sites(sites, state.device(), *region, kind);
            group.first = atom;
            if (group.sites == 0) return no_site_reason(sites, state.device(), atom, *region);
        }
        // With 2 sites the third atom makes 3 > 2 and is reported. A group without sites has
        // returned above, so at least two atoms are counted here and the two named ones differ.
        if (++group.atoms > group.sites)
            return placement_atom_name(atom) + " and " + placement_atom_name(group.first) + " are among " +
                   std::to_string(group.atoms) + " atoms constrained to " + text_of(*region) + ", which has room for only " +
                   std::to_string(group.sites) + " of them";
    }
    return {};
}
