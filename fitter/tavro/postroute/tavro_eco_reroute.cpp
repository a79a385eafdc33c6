/*
 * Collects the netlist connections that still need routing, routes them as one batch and commits
 * the result into the chip's routing. The entry point first gathers the netlist, routing, route
 * graph and port maps, stopping with an internal error if one is missing. It then walks the atoms
 * to fill the router, and only afterwards routes and commits. A successful commit marks the
 * netlist as modified; a failed route or commit ends in an internal error.
 */
#include "postroute/tavro_eco_reroute.h"

#include "db/db_cdb_mgr.h"
#include "db/db_cut.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/hydra/fitter_hydra_incremental_router.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"

#include <array>
#include <cstddef>

namespace {

// Atom kinds whose inputs the change's router leaves alone.
constexpr std::array<bool (CDB_ATOM_NODE::*)() const, 2> UNROUTED_ATOM_KINDS = {&CDB_ATOM_NODE::is_pll,
                                                                                &CDB_ATOM_NODE::is_io_pad};

bool is_skipped_atom(const CDB_ATOM_NODE& atom) {
    if (CUT_ATOM_UTIL::is_zipi_marked_reg(&atom)) return true;
    // Calls each listed predicate through its member pointer, so another kind to leave alone needs
    // only a new table entry.
    for (auto is_kind : UNROUTED_ATOM_KINDS) {
        if ((atom.*is_kind)()) return true;
    }
    return false;
}

bool has_port_map(const U2B2_PORT_MAP_DB& port_maps, const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_LOGICAL_PORT port(iterm);
    // One map of either type is enough; a connection is passed over only when both lookups come
    // back empty.
    return !port_maps.get(port, U2B2_PORT_MAP_TYPE_LOGICAL).empty() ||
           !port_maps.get(port, U2B2_PORT_MAP_TYPE_PHYSICAL).empty();
}

// Returns its argument so that a check can sit inside an initializer. Callers dereference the
// result at once, so the error macro must not return.
template <class T>
T* required(T* object, const char* condition) {
    if (!object) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, condition);
    return object;
}

// Hands every connection of the change that has a port map and no routing to the router; the
// number handed.
size_t add_new_connections(HYDRA::INCREMENTAL_ROUTER& router, CDB_ATOM_NETLIST& netlist, const CDB_RE_ROUTING& routing,
                           const U2B2_PORT_MAP_DB& port_maps) {
    size_t added = 0;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (is_skipped_atom(*atom)) continue;
        for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
            CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
            // Without a source there is nothing to route from.
            if (!source || !has_port_map(port_maps, iterm)) continue;
            // One routing node found for the input counts as routed, so existing routes are not
            // handed to the router again.
            if (!routing.find_term_node(iterm, CDB_ATOM_LOGICAL_PORT(iterm)).empty()) continue;
            router.add_connection(source, iterm);
            tavro_debug("ECO: add_connection(%s -> %s)", source->get_my_node()->get_string_hpath(),
                        atom->get_string_hpath());
            ++added;
        }
    }
    return added;
}

}  // namespace

bool tavro_eco_reroute_new_connections() {
    FITCC_ENV* env = required(FITCC_ENV::get_env(), "env");
    CDB_ATOM_NETLIST* netlist = required(env->get_atom_netlist(), "netlist");
    CDB_CHIP_DB_ENTRY* chip = required(env->get_chip_db_entry(), "chip_db_entry");
    CDB_RE_ROUTING* routing = required(chip->get_routing(), "routing");
    const DEV_DEVICE* device = required(DMGR_UTILITY::get_current_device(), "device");
    const DEV_DIE_INFO* die = device->get_die_info();
    // A missing die or routing die is passed on as null, so the single "route_info" check below
    // covers all three pointers.
    const DYGR_DIE_INFO* routing_die = die ? die->get_dygr_die_info() : nullptr;
    const DYGR_ROUTE_INFO* route_info = required(routing_die ? routing_die->get_route_info() : nullptr, "route_info");

    HYDRA::INCREMENTAL_ROUTER router(routing, route_info->get_route_graph(0), "eco", {}, {});
    const DBCM_BUNDLE* bundle = required(DBCM_BUNDLE_SINGLETON::get_bundle(), "bundle");
    const U2B2_PORT_MAP_DB* port_maps = required(bundle->get_port_map_db(), "port_map_db");

    const size_t added = add_new_connections(router, *netlist, *routing, *port_maps);
    tavro_debug("ECO will re-route %zu connections", added);
    // Runs even when nothing was added; the outcome then depends on the router's answer for an
    // empty batch.
    const HYDRA::IR_RESULT result = router.route_all_new_connections(HYDRA::IR_PARAMS{});
    if (result.routing_succeeded()) {
        // Success in routing is not enough: commit gives an answer of its own, and only a true one
        // counts.
        const bool committed = router.commit(result, routing);
        tavro_debug_text(committed ? "ECO: Successfully committed routing.\n" : "ECO: Invalid IR_RESULT or CDB_RE_ROUTING.\n");
        if (committed) {
            // Raised only after the commit, so a failed attempt does not flag the netlist.
            env->indicate_that_atom_netlist_is_modified();
            return true;
        }
    } else {
        tavro_debug_text("ECO: route_all_new_connections did not succeed.");
    }
    // Failed routing and a refused commit both arrive here. No return follows, so the function
    // relies on the macro not coming back, and a caller sees true or nothing.
    TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "eco_ok");
}
