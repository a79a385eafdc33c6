/*
 * Routes the connections fed by NOC zipis again and lets the router decide where those registers
 * go. The run frees the zipis from their placement, marks them as zipis, gathers the inputs they
 * feed and hands each one to an incremental router with the driver behind the zipis. Only when
 * every connection is routed are the zipis placed, the routing committed, the zipis locked and the
 * ports mapped. The lists of sinks, drivers and results are parallel, one entry per sink, and the
 * constructor must have found all the database objects first.
 */
#include "setup_repair/tavro_noc.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_a2c.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_routing_dump.h"
#include "legality/legality_lchip_zipi.h"

#include <algorithm>
#include <tuple>

namespace {

const CFG_INI_BOOL noc_dump_routing("tavro_noc_dump_routing", true);

constexpr const char* NOC_CLIENT_NAME = "noc";
constexpr const char* NOC_DUMP_FILE = "noc_routing.rt";
constexpr float NOC_CRITICALITY = 0.6f;
// Each arc gets this same range whatever its length: a connection of 3 arcs is added with 3 copies
// of {0, 100}.
constexpr HYDRA::DELAY_BUDGET NOC_BUDGET{0, 100};

// The map is built on the first call and shared after that, so the returned reference stays valid
// for the router.
const HYDRA::ROUTER_OPTIONS& noc_router_options() {
    static const HYDRA::ROUTER_OPTIONS options = {
        {"hydra_noc_dummy_option", "true"}, {"hydra_input_rotation", "false"},  {"hydra_output_rotation", "false"},
        {"hydra_routing_strategies", "false"}, {"hydra_max_heap_ops", "2000"}, {"hydra_noc_pruning", "on"},
        {"hydra_noc_pruning_radius", "6"},  {"hydra_ir_zipi_fixup", "on"},
    };
    return options;
}

void noc_require(bool condition, const char* text) {
    if (!condition) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_NOC_SOURCE, text);
}

// Orders by atom id, then port, then literal, so the result depends on the design and not on
// pointer values.
auto noc_logical_port_key(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_LOGICAL_PORT port(iterm);
    return std::make_tuple(port.atom_id, port.port, port.literal);
}

}  // namespace

TAVRO_NOC::TAVRO_NOC() {
    m_env = FITCC_ENV::get_env();
    noc_require(m_env != nullptr, "m_env");
    m_atom_netlist = m_env->get_atom_netlist();
    noc_require(m_atom_netlist != nullptr, "m_atom_netlist");
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    noc_require(device != nullptr, "device");
    // A device without die information gives a null pointer here, which the check below reports
    // before anything is dereferenced.
    const DYGR_DIE_INFO* die_info = device->get_die_info() ? device->get_die_info()->get_dygr_die_info() : nullptr;
    noc_require(die_info != nullptr, "die_info");
    const DYGR_ROUTE_INFO* route_info = die_info->get_route_info();
    noc_require(route_info != nullptr, "dygr_route_info");
    m_dygr_route_graph = route_info->get_route_graph(DYGR_GRAPH_TYPE_ALL);
    noc_require(m_dygr_route_graph != nullptr, "m_dygr_route_graph");
    m_a2c_iface = A2C_INTERFACE::get_instance();
    noc_require(m_a2c_iface != nullptr, "m_a2c_iface");
    m_routing = m_env->get_chip_db_entry() ? m_env->get_chip_db_entry()->get_routing() : nullptr;
    noc_require(m_routing != nullptr, "m_routing");
    m_family_enum = device->get_basic_info()->get_family_enum();
}

// A modifier still held means that commit_routing did not finish. Destructors are noexcept by
// default, so noexcept(false) is needed for an exception raised here to leave it.
TAVRO_NOC::~TAVRO_NOC() noexcept(false) { noc_require(!m_routing_modifier, "!m_routing_modifier"); }

bool TAVRO_NOC::run() {
    tavro_debug("%s", "Run TAVRO_NOC");
    tavro_debug("%s", "NOC Collect noc zipis");
    const ZIPI_SET zipis = collect_noc_zipis();
    // Comes before routing so that the router, not the old placement, determines the locations.
    unplace_zipis(zipis);
    set_zipi_mode(zipis);

    tavro_debug("%s", "NOC Collect iterms fed by noc zipis");
    const std::vector<CDB_ATOM_ITERM*> sinks = collect_sinks(zipis);

    HYDRA::INCREMENTAL_ROUTER router(m_routing, m_dygr_route_graph, NOC_CLIENT_NAME, noc_router_options(), {});
    std::vector<CDB_ATOM_OTERM*> drivers;
    std::vector<bool> added;
    for (CDB_ATOM_ITERM* sink : sinks) {
        CDB_ATOM_OTERM* driver = get_non_zipi_driver(sink);
        drivers.push_back(driver);
        tavro_debug("NOC Add ir connection: %s --> %s", driver->get_my_node()->get_string_hpath(),
                    sink->get_my_node()->get_string_hpath());
        const std::vector<HYDRA::CONNECTION_ARC> arcs = get_connection_arcs(sink);
        // The last arc must end at the sink itself, as the sink is what the routing result is
        // later searched for. The list may not be empty, because back() needs an element.
        noc_require(sink == arcs.back().dest_iterm, "dst_iterm==arcs.back().dest_iterm");
        const std::vector<HYDRA::DELAY_BUDGET> budgets(arcs.size(), NOC_BUDGET);
        // Whether the router accepted the connection is kept and judged after routing, together
        // with the failed ones.
        added.push_back(router.add_connection(driver, arcs, budgets, NOC_CRITICALITY, ~0u));
    }

    LCHIP_ZIPI_MANAGER zipi_manager(m_env->get_chip_db_entry());
    zipi_manager.initialize(false, false, true, false, false);
    HYDRA::IR_PARAMS params;
    // The router gets only a pointer, so the manager has to live until routing has finished.
    params.zipi_manager = &zipi_manager;
    const HYDRA::IR_RESULT result = router.route_all_new_connections(params);
    // Returning here skips placement, commit, dump and locking.
    if (!all_connections_routed(sinks, added, result)) return false;

    // A failed placement does not stop the commit; it only makes the final result false.
    const bool placed = place_zipis(result, sinks);
    tavro_debug("NOC Commit zipi status: %i", placed);
    const bool committed = commit_routing(router, result, drivers);
    const bool consistent = m_routing->is_consistent();
    tavro_debug("NOC Routing is consistent: %i", consistent);
    if (noc_dump_routing) tavro_dump_re_routing(*m_routing, NOC_DUMP_FILE);

    // Runs even after a failed commit or placement, so the zipis are locked in either case.
    lock_zipis(zipis);
    // A commit that failed wrote no routing: there is nothing to map the ports from.
    const bool mapped = committed && map_ports(sinks);
    return committed && placed && consistent && mapped;
}

TAVRO_NOC::ZIPI_SET TAVRO_NOC::collect_noc_zipis() const {
    ZIPI_SET zipis;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        const std::string path = atom->get_string_hpath();
        // Both fragments must occur in the path: "noc_module|zipi_0" matches, "noc_module|reg_0"
        // does not.
        if (path.find("noc_module") == std::string::npos || path.find("zipi_") == std::string::npos) continue;
        tavro_debug("NOC Found noc zipi: %s", path);
        zipis.insert(atom);
    }
    return zipis;
}

void TAVRO_NOC::set_zipi_mode(const ZIPI_SET& zipis) const {
    for (CDB_ATOM_NODE* atom : zipis) {
        noc_require(atom != nullptr, "atom");
        // The mark must be set before get_non_zipi_driver and the router look at these registers;
        // the check below confirms that it took effect.
        atom->add_setting(CDB_SETTING_REGISTER_ZIPI);
        noc_require(CUT_ATOM_UTIL::is_zipi_marked_reg(atom), "CUT_ATOM_UTIL::is_zipi_marked_reg(atom)");
    }
}

std::vector<CDB_ATOM_ITERM*> TAVRO_NOC::collect_sinks(const ZIPI_SET& zipis) const {
    std::vector<CDB_ATOM_ITERM*> sinks;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        // An input of a zipi that is fed by another zipi is no endpoint, so in a chain only the
        // inputs behind the last register are collected.
        if (zipis.count(atom)) continue;
        for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
            const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
            if (!source || !zipis.count(source->get_my_node())) continue;
            sinks.push_back(iterm);
            tavro_debug("NOC Found iterm fed by noc zipi oterm: %s fed by %s", atom->get_string_hpath(),
                        source->get_my_node()->get_string_hpath());
        }
    }
    // Fixes the order in which connections are added to the router, independent of the netlist
    // traversal.
    std::stable_sort(sinks.begin(), sinks.end(),
                     [](const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) { return noc_logical_port_key(a) < noc_logical_port_key(b); });
    // unique only drops neighbours; the same iterm has the same key, so sorting comes first.
    sinks.erase(std::unique(sinks.begin(), sinks.end()), sinks.end());
    return sinks;
}

bool TAVRO_NOC::all_connections_routed(const std::vector<CDB_ATOM_ITERM*>& sinks, const std::vector<bool>& added,
                                       const HYDRA::IR_RESULT& result) const {
    const std::vector<const CDB_ATOM_ITERM*>& unrouted = result.get_hydra_no_routed_iterms();
    bool all_routed = true;
    for (size_t i = 0; i < sinks.size(); ++i) {
        // A sink counts as routed only if it was accepted and is not listed as unrouted. The
        // search goes on after a failure so that each failed sink is reported.
        if (added[i] && std::find(unrouted.begin(), unrouted.end(), sinks[i]) == unrouted.end()) continue;
        tavro_debug("NOC Connection not routed: %s", sinks[i]->get_my_node()->get_string_hpath());
        all_routed = false;
    }
    // The overall verdict of the router is consulted only if there was something to route; with no
    // sinks the answer is true.
    if (all_routed && !sinks.empty() && !result.routing_succeeded()) {
        tavro_debug("%s", "NOC Routing did not succeed");
        return false;
    }
    return all_routed;
}

bool TAVRO_NOC::commit_routing(HYDRA::INCREMENTAL_ROUTER& router, const HYDRA::IR_RESULT& result,
                               const std::vector<CDB_ATOM_OTERM*>& drivers) {
    m_routing_modifier = std::make_unique<CDB_RE_ROUTING_MODIFIER>(m_routing, NOC_CLIENT_NAME);
    // There is one driver entry per sink, so a driver that feeds two sinks is inserted twice.
    for (const CDB_ATOM_OTERM* driver : drivers) m_routing_modifier->insert_source(driver);
    const bool committed = router.commit(result, m_routing);
    tavro_debug("NOC Commit status: %i", committed);
    // Split while the modifier still exists; the reset that follows ends the modification and
    // satisfies the check in the destructor.
    m_routing_modifier->split_at_all_routing_registers();
    m_routing_modifier.reset();
    return committed;
}

void TAVRO_NOC::lock_zipis(const ZIPI_SET& zipis) const {
    const KSYM key = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "RETIMER_NO_TOUCH");
    const KSYM value = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED");
    for (CDB_ATOM_NODE* atom : zipis) {
        m_a2c_iface->set_atom_metadata(atom, key, value);
        // A zipi without a clock input at index 0 is an internal error.
        noc_require(atom->get_input_term_by_type(DB_PORT_CLK, 0) != nullptr, "zipi_clock_iterm");
    }
}
