#include "project/project_preserved_compile.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_routing_model.h"
#include "db/db_hdb_namespace.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fmain/fitter_clock_pins.h"
#include "fitter/fmain/fitter_placement_constraints.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter/route/fitter_route_chip.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr const char* PRESERVED_SNAPSHOT = "final";
constexpr const char* ROUTING_MODEL = "routing";

bool is_preserved(const PROJECT_DESIGN& design, const KHD_PARTITION& partition) {
    return std::any_of(design.partitions.begin(), design.partitions.end(), [&](const PROJECT_PARTITION& p) {
        return p.preserved && p.name == partition.get_name();
    });
}

KDB_STATE& default_state(KHD_PARTITION& partition) { return partition.get_state(KHD_PARTITION::DEFAULT)->get_kdb_state(); }

// The partition's share of the chip routing that the design state's chip entry holds.
void keep_routing(KHD_DESIGN& design, KHD_PARTITION& partition) {
    using FOREST = CDB_ROUTING_MODEL::FOREST;
    auto model = std::make_unique<CDB_ROUTING_MODEL>(std::vector<FOREST*>{new FOREST, new FOREST, new FOREST});
    model->set_netlist(partition.get_netlist());
    model->set_routing(KHD_ROUTING_SPLITTER::get_routing_for_partition(&partition));
    model->set_path(design.get_model_path(partition, KHD_PARTITION::DEFAULT, ROUTING_MODEL));
    KDB_STATE& state = default_state(partition);
    state.add_model(model.release());
    state.get_current_snapshot().m_name = PRESERVED_SNAPSHOT;
}

// Whether the atom lies in a preserved partition: the innermost partition netlist holding it.
bool in_preserved_partition(const PROJECT_DESIGN& design, const CDB_ATOM_NODE* atom) {
    for (const CDB_ATOM_NETLIST* netlist = atom->get_parent_netlist(); netlist;) {
        for (const PROJECT_PARTITION& partition : design.partitions)
            if (partition.netlist == netlist) return partition.preserved;
        const CDB_ATOM_BLACKBOX* box = netlist->get_parent_blackbox();
        netlist = box ? box->get_parent_netlist() : nullptr;
    }
    return false;
}

// Where the atoms sat before the earlier compile placed them.
struct LOCATION {
    CDB_ATOM_NODE* atom;
    int32_t index;
    uint32_t element;
};

std::vector<LOCATION> locations_of(CDB_ATOM_NETLIST& netlist) {
    std::vector<LOCATION> locations;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        locations.push_back({atom, atom->get_location_index(), atom->get_location_element()});
    return locations;
}

// The sites the project's LOCATION assignments give atoms, which the earlier compile keeps as the
// compile does: a preserved atom keeps the site it took there.
PLACEMENT_REGION_OF assigned_sites(const HDB_NAMESPACE& names) {
    return [&names](const CDB_ATOM_NODE* atom) -> std::optional<PLACEMENT_REGION> {
        const std::optional<ACF_LOCATION_VALUE> site = hdb_assigned_location(names, atom->get_string_hpath());
        if (!site) return std::nullopt;
        return PLACEMENT_REGION{{{site->x, site->y, site->x, site->y}}, site->sub_location};
    };
}

}  // namespace

std::string project_precompile_preserved_partitions(const PROJECT_DESIGN& input, KHD_DESIGN& design) {
    if (std::none_of(input.partitions.begin(), input.partitions.end(), [](const PROJECT_PARTITION& p) { return p.preserved; }))
        return {};
    const std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    const std::vector<LOCATION> before = locations_of(*input.netlist);
    PLACER placer(device, *input.netlist);
    // What the project placed already (periphery on its sites) stays; clock pins take clock-capable
    // pads, as in the compile.
    placer.set_locked([](const CDB_ATOM_NODE* atom) { return atom_location_locked(atom) || atom->get_location_index() >= 0; });
    placer.set_region_of(
        placement_with_clock_pin_regions(*device, *input.netlist, assigned_sites(design.get_namespace())));
    if (!placer.place()) return "cannot place the preserved partitions' compile: " + placer.problem();
    CDB_CHIP_DB_ENTRY chip(input.base_family);
    chip.set_atom_netlist(input.netlist.get());
    chip.get_routing()->attach_route_info(DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info());
    if (!route_chip(chip, "preserved_route", false).legal) return "cannot route the preserved partitions' compile";
    // The splitter reads the chip entry of the design's state.
    KHD_STATE* state = design.get_state();
    CDB_CHIP_DB_ENTRY* previous = state->get_chip_db_entry();
    state->set_chip_db_entry(&chip);
    // Every preserved partition is read-only before any is split: the splitter leaves the
    // connections between a preserved and a recompiled partition to the recompiled one.
    for (KHD_PARTITION* partition : design.partitions())
        if (is_preserved(input, *partition)) KHD_UTILS::set_read_only_status(default_state(*partition), true);
    for (KHD_PARTITION* partition : design.partitions())
        if (is_preserved(input, *partition)) keep_routing(design, *partition);
    state->set_chip_db_entry(previous);
    // Only the preserved partitions keep the earlier compile's placement: the rest of the design is
    // compiled afresh, from the locations the project gave it.
    for (const LOCATION& location : before)
        if (!in_preserved_partition(input, location.atom)) {
            location.atom->set_location_index(location.index);
            location.atom->set_location_element(location.element);
        }
    return {};
}
