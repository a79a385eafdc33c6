#include "periph/periph_floorplan.h"

#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_clock_pins.h"
#include "fitter/fmain/fitter_placement_constraints.h"
#include "fitter/fmain/fitter_placement_rules.h"
#include "fitter/route/fitter_route_device.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

namespace {

bool is_floorplanned(const CDB_ATOM_NODE* atom) {
    return atom->is_io_pad() || atom->is_io_ibuf() || atom->is_io_obuf() || atom->is_pll();
}

bool is_placed(const CDB_ATOM_NODE* atom) { return atom->get_location_index() >= 0; }

class FLOORPLAN {
public:
    FLOORPLAN(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist, PLACEMENT_REGION_OF region_of)
        : m_device(device), m_region_of(std::move(region_of)) {
        for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
            if (is_placed(atom)) m_taken.insert(atom->get_location_index());
    }

    // The macro's sites with its anchor on the site, when every atom that is not placed yet finds
    // its site free and inside its constraint, and every placed atom is on its own.
    std::optional<std::vector<DEV_GID>> fitting_sites(const PLACEMENT_MACRO& macro, DEV_GID anchor) const {
        std::optional<std::vector<DEV_GID>> sites = macro_sites(m_device, macro, anchor);
        if (!sites) return std::nullopt;
        for (size_t k = 0; k < sites->size(); ++k) {
            const CDB_ATOM_NODE* atom = macro.atoms[k];
            const int32_t site = int32_t((*sites)[k]);
            if (is_placed(atom) ? atom->get_location_index() != site : m_taken.count(site) != 0) return std::nullopt;
            const std::optional<PLACEMENT_REGION> region = m_region_of ? m_region_of(atom) : std::nullopt;
            if (region && !placement_in_region(m_device, *region, site)) return std::nullopt;
        }
        return sites;
    }
    void put(const PLACEMENT_MACRO& macro, const std::vector<DEV_GID>& sites) {
        for (size_t k = 0; k < sites.size(); ++k) {
            if (is_placed(macro.atoms[k])) continue;
            placement_put_atom(m_device, macro.atoms[k], int32_t(sites[k]));
            m_taken.insert(int32_t(sites[k]));
        }
    }
    bool constrained(const PLACEMENT_MACRO& macro) const { return m_region_of && m_region_of(macro.atoms.front()); }
    // The sites of a kind, in site order.
    std::vector<DEV_GID> sites_of_kind(DEV_ELEMENT_ENUM kind) const {
        std::vector<DEV_GID> sites;
        for (const DYGR_PLACE_BLOCK& block : m_device.place_info().get_place_blocks())
            if (block.get_element_enum() == kind) sites.push_back(block.get_gid());
        return sites;
    }

private:
    const ROUTE_DEVICE& m_device;
    PLACEMENT_REGION_OF m_region_of;
    std::unordered_set<int32_t> m_taken;
};

}  // namespace

void periph_place_floorplan() {
    FITCC_ENV* env = FITCC_ENV::get_env();
    const std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    CDB_ATOM_NETLIST* netlist = env ? env->get_atom_netlist() : nullptr;
    if (!netlist || !device) return;
    const FITCC_DESIGN* design = env->get_design();
    FLOORPLAN plan(*device, *netlist,
                   placement_with_clock_pin_regions(*device, *netlist,
                                                    design ? placement_regions_of_design(*design, *device) : PLACEMENT_REGION_OF()));

    std::vector<PLACEMENT_MACRO> open;
    for (PLACEMENT_MACRO& macro : find_placement_macros(*netlist)) {
        if (std::none_of(macro.atoms.begin(), macro.atoms.end(), is_floorplanned) ||
            std::all_of(macro.atoms.begin(), macro.atoms.end(), is_placed))
            continue;
        const CDB_ATOM_NODE* anchor = macro.atoms.front();
        if (!is_placed(anchor)) {
            open.push_back(std::move(macro));
        } else if (auto sites = plan.fitting_sites(macro, DEV_GID(anchor->get_location_index()))) {
            plan.put(macro, *sites);
        }
    }
    // Spread the open groups of each anchor kind over its sites: the i-th of n groups tries from
    // the i*m/n-th of the m sites on, wrapping around. PLLs go first: their groups need the pad
    // of their own tile; and of each kind the constrained groups (clock pins among them) before
    // the others take their sites.
    std::map<DEV_ELEMENT_ENUM, std::vector<const PLACEMENT_MACRO*>> groups;
    for (const PLACEMENT_MACRO& macro : open) groups[placement_site_kind(macro.atoms.front())].push_back(&macro);
    for (auto& [kind, of_kind] : groups)
        std::stable_partition(of_kind.begin(), of_kind.end(), [&](const PLACEMENT_MACRO* macro) { return plan.constrained(*macro); });
    std::vector<DEV_ELEMENT_ENUM> kinds = {DEV_ELEMENT_PLL};
    for (const auto& entry : groups)
        if (entry.first != DEV_ELEMENT_PLL) kinds.push_back(entry.first);
    for (DEV_ELEMENT_ENUM kind : kinds) {
        const std::vector<const PLACEMENT_MACRO*>& of_kind = groups[kind];
        const std::vector<DEV_GID> anchors = plan.sites_of_kind(kind);
        for (size_t i = 0; i < of_kind.size(); ++i) {
            const size_t start = i * anchors.size() / of_kind.size();
            for (size_t step = 0; step < anchors.size(); ++step)
                if (auto sites = plan.fitting_sites(*of_kind[i], anchors[(start + step) % anchors.size()])) {
                    plan.put(*of_kind[i], *sites);
                    break;
                }
        }
    }
}
