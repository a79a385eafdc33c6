/*
 * Builds a lookup from atom to allowed sector boxes, for clock gates and the core atoms they
 * drive. Gates are first gathered by metadata group and loose gates become groups of one; the
 * groups then draw sectors from one shared rotating counter. The function returned holds the
 * finished map and asks the caller's base rule before looking there.
 */
#include "fitter/fmain/fitter_clkgate_regions.h"

#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "fitter/route/fitter_route_device.h"

#include <memory>
#include <set>
#include <unordered_map>

std::map<std::string, std::vector<CDB_ATOM_NODE*>> placement_clkgate_groups(CDB_ATOM_NETLIST& netlist) {
    std::map<std::string, std::vector<CDB_ATOM_NODE*>> groups;
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    // Without the metadata interface no gate counts as grouped, so the region builder treats each
    // one as a group of its own.
    if (!a2c) return groups;
    const KSYM key = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "SECTOR_LEVEL_CLK_GATE_GROUP");
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (atom->get_primitive_type() != CDB_PRIMITIVE_CLKGATE) continue;
        const KSYM group = a2c->get_atom_metadata(atom, key);
        if (!group.is_null()) groups[group.cname()].push_back(atom);
    }
    return groups;
}

namespace {

// The boxes of the sectors that hold clock-gate sites, in sector order.
std::vector<PLACEMENT_BOX> sectors_with_gate_sites(const ROUTE_DEVICE& device) {
    const DYGR_PLACE_INFO& place = device.place_info();
    const auto& sectors = place.get_clock_region_info()->get_clock_region_list(DYGR_CLOCK_REGION_INFO::SECTOR);
    // The set drops repeats, since a sector may hold several gate sites, and yields the sectors in
    // ascending order.
    std::set<int> with_sites;
    for (const DYGR_PLACE_BLOCK& block : place.get_place_blocks())
        if (block.get_element_enum() == DEV_ELEMENT_SCLK_GATE) with_sites.insert(block.get_clock_region());
    std::vector<PLACEMENT_BOX> boxes;
    for (int sector : with_sites) {
        // A region index outside the sector list, negative included, must not reach the subscript
        // below.
        if (sector < 0 || sector >= static_cast<int>(sectors.size())) continue;
        const DYGR_XY low = sectors[sector].get_lower_left_corner(), high = sectors[sector].get_upper_right_corner();
        boxes.push_back({low.x, low.y, high.x, high.y});
    }
    return boxes;
}

}  // namespace

PLACEMENT_REGION_OF placement_with_clkgate_regions(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist,
                                                   PLACEMENT_REGION_OF base) {
    std::vector<std::vector<CDB_ATOM_NODE*>> groups;
    std::set<const CDB_ATOM_NODE*> grouped;
    for (auto& [text, gates] : placement_clkgate_groups(netlist)) {
        // The pointers are noted before the move on the next line, which takes them out of the
        // vector.
        grouped.insert(gates.begin(), gates.end());
        groups.push_back(std::move(gates));
    }
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        if (atom->get_primitive_type() == CDB_PRIMITIVE_CLKGATE && !grouped.contains(atom)) groups.push_back({atom});
    if (groups.empty()) return base;
    const std::vector<PLACEMENT_BOX> sectors = sectors_with_gate_sites(device);
    auto regions = std::make_shared<std::unordered_map<const CDB_ATOM_NODE*, PLACEMENT_REGION>>();
    // Groups take sectors in turn, so that gates of different groups spread over the die.
    size_t next_sector = 0;
    for (const std::vector<CDB_ATOM_NODE*>& gates : groups) {
        PLACEMENT_REGION fanout_region;
        // The second bound keeps a group from taking a sector twice, and without sectors the body
        // never runs, so the modulo never sees zero. With 3 sectors and the counter at 2, a group
        // of two gates gets sectors 2 and 0.
        for (size_t i = 0; i < gates.size() && i < sectors.size(); ++i) {
            const PLACEMENT_BOX& sector = sectors[next_sector++ % sectors.size()];
            (*regions)[gates[i]] = PLACEMENT_REGION{{sector}};
            fanout_region.boxes.push_back(sector);
        }
        for (const CDB_ATOM_NODE* gate : gates) {
            CDB_ATOM_OTERM* oterm = gate->get_output_term_by_type(DB_OPORT_CLKGATE_OUT);
            if (!oterm) continue;
            for (const CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE_HIERARCHY)) {
                const CDB_ATOM_NODE* fanout = sink->get_my_node();
                if (CUT_ATOM_UTIL::must_be_in_periphery(fanout) || CUT_ATOM_UTIL::is_periphery_ff(fanout)) continue;
                // An existing entry stays as it is, so an atom driven from two groups keeps the
                // boxes of the group handled first.
                regions->emplace(fanout, fanout_region);
            }
        }
    }
    // Capturing the shared pointer keeps the map alive after this call, and copies of the function
    // share it.
    return [regions, base = std::move(base)](const CDB_ATOM_NODE* atom) -> std::optional<PLACEMENT_REGION> {
        std::optional<PLACEMENT_REGION> own = base ? base(atom) : std::nullopt;
        if (own) return own;
        const auto found = regions->find(atom);
        if (found == regions->end()) return std::nullopt;
        return found->second;
    };
}
