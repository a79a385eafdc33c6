/*
 * Picks, by successive exclusion, the zipi registers that placement leaves to the route stage.
 * With the option off the list is empty and the netlist is not walked.
 */
#include "fitter/fmain/fitter_router_repop_registers.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cut.h"
#include "fitter/fmain/fitter_placement_constraints.h"

bool fmain_router_repopulates() { return cfg_is_on("tavro_router_rtm_repop", false); }

std::vector<CDB_ATOM_NODE*> fmain_registers_left_to_route(CDB_ATOM_NETLIST& netlist, const PLACEMENT_REGION_OF& region_of) {
    std::vector<CDB_ATOM_NODE*> left;
    if (!fmain_router_repopulates()) return left;
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    const KSYM no_touch = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "RETIMER_NO_TOUCH");
    const KSYM locked = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED");
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (atom->get_location_index() != -1 || !CUT_ATOM_UTIL::is_zipi_marked_reg(atom) || !atom->is_modifiable()) continue;
        // Without an A2C instance the metadata test is skipped, but the location lock still
        // counts.
        if ((a2c && a2c->get_atom_metadata(atom, no_touch) == locked) || atom_location_locked(atom)) continue;
        // An empty region_of is allowed and excludes nothing; otherwise any region found keeps the
        // register with the placer.
        if (region_of && region_of(atom)) continue;
        left.push_back(atom);
    }
    return left;
}
