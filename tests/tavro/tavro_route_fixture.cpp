/*
 * Opens a fitter run around a complete design and checks the routing made in it. The order of
 * opening matters: the device comes first, then the design and facade, then the chip bundle and
 * placement database, which take the device's die and the design's netlist, and the fitter last. A
 * placed run goes one step further and calls the facade's placer. After a stage has run, routing()
 * reaches the chip routing and routing_problem() reports the first fault found in it.
 */
#include "tavro_route_fixture.h"

#include "cdb_re_routing_sys.h"
#include "db/db_cdb_mgr.h"
#include "db/db_place_db.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_die_size.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "fitter/route/fitter_route_segments.h"
#include "fitter/route/fitter_route_terminals.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"

#include <map>

void TAVRO_ROUTE_FIXTURE::open_run(DEV_FAMILY_ENUM family, std::unique_ptr<PROJECT_DESIGN> built) {
    const DEV_PART_ENUM part = dev_default_part_of_family(family);
    if (built) {
        // A given design gets the die the host would give it.
        const DEV_DEVICE_INFO* device = dev_device_info(dev_part_info(part)->device);
        const DIE_SIZE die = die_size_for_design(*built->netlist, {device->width, device->height});
        DMGR_UTILITY::set_current_device(ddb_create_device(part, die.width, die.height));
    } else {
        DMGR_UTILITY::set_current_device(ddb_create_device(part));
    }
    // A given design is moved away here, so its netlist has to be measured for the die size before
    // this line.
    design = built ? std::move(built) : project_build_builtin_design(family);
    facade = std::make_unique<TEST_CMP_FACADE>(family);
    // Replaces the facade's own empty netlist, so that the fitter sees the same atoms as the
    // bundle and the placement database.
    facade->set_atom_netlist(design->netlist.get());
    load_chip_bundle(design->netlist.get(), &port_maps);
    const DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    PLACE_DB::init(die->get_place_info(), die->get_route_info(), design->netlist.get());
    ASSERT_TRUE(tavro_initialize_fitter(facade.get()));
    journal_clear();
}

void TAVRO_ROUTE_FIXTURE::open_placed_run(DEV_FAMILY_ENUM family, std::unique_ptr<PROJECT_DESIGN> built) {
    // A fatal assertion returns only from the function it stands in; without this check the placer
    // would run on a half-opened run.
    ASSERT_NO_FATAL_FAILURE(open_run(family, std::move(built)));
    ASSERT_TRUE(FMAIN_ENV::get_vpr_facade()->run_vpr(true));
    journal_clear();
}

void TAVRO_ROUTE_FIXTURE::TearDown() {
    // Goes first because the database was set up from the device's die and the design's netlist,
    // which the shared reset lets go.
    PLACE_DB::reset();
    tavro_close_run_and_reset_state();
}

CDB_RE_ROUTING& TAVRO_ROUTE_FIXTURE::routing() const {
    return *FITCC_ENV::get_env()->get_chip_db_entry()->get_routing();
}

std::string routing_problem(const CDB_RE_ROUTING& routing, const CDB_ATOM_NETLIST& netlist) {
    if (!routing.is_consistent()) return routing.consistency_problem();
    const std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    // The cast is there only to call nodes(); the loop itself changes nothing in the netlist.
    for (CDB_ATOM_NODE* atom : const_cast<CDB_ATOM_NETLIST&>(netlist).nodes(CDB_TRAVERSE_HIERARCHY)) {
        for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
            const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
            // An input without a source, or with an end that has no routing node on this device,
            // needs no routing and is passed over.
            if (!source || !route_sink_node(*device, iterm) || !route_source_node(*device, source)) continue;
            if (routing.get_first_iterm_route_id(iterm) == CDB_RE_NONE) return "an input of atom " + std::to_string(atom->get_id()) + " has no routing";
        }
    }
    std::map<uint32_t, const CDB_ATOM_OTERM*> owner;
    for (const ROUTE_SEGMENT& segment : read_route_segments(routing))
        for (const ROUTE_TREE_NODE& element : segment.elements) {
            // The first source seen with an element becomes its owner, as emplace leaves an
            // existing entry alone. If element 7 appears twice under source A, that is accepted;
            // if it then appears under source B, the result is "element 7 serves two nets".
            const auto [it, inserted] = owner.emplace(element.node, segment.source);
            if (!inserted && it->second != segment.source) return "element " + std::to_string(element.node) + " serves two nets";
        }
    return {};
}
