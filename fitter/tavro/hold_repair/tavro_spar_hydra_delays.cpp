// Delays between the router and the arc records: the present delays of the re-route forest before
// a re-route, the achieved delays after it, and the connections the router tore up on its own.
#include "hold_repair/tavro_spar_impl.h"

#include "cdb_atom_oterm_sys.h"
#include "cdb_re_routing_detail_sys.h"
#include "cdb_re_routing_incremental_db_sys.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/hydra/fitter_hydra_incremental_router.h"
#include "fitter/hydra/fitter_hydra_mindelay_router.h"
#include "fitter/vcm/fitter_vcm.h"
#include "frame/tavro_debug.h"
#include "hold_repair/tavro_spar_options.h"
#include "kcl/kcl_zipi.h"
#include "kgl_forest_sort.h"
#include "ktl_dense_hash_set.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <climits>
#include <deque>

namespace {

// The router describes a connection as a list of delay pairs, one per level of its path with the
// root's first, and the code here spreads such lists over the arc records by climbing parent links
// from the leaf. get_existing_hydra_delays does so before a re-route; record_achieved_hydra_delays
// does so with the router's result and then handles the connections torn up along the way. Both
// need a record in the affected arcs for the iterms they write to, and a missing one is an
// internal error. The min-delay probes route separately and just print.
constexpr unsigned ALL_BITS = ~0u;

// INT_MAX marks a delay that is not set; adding to it would overflow and lose the mark.
int32_t add_unless_none(int32_t value, int32_t extra) { return value == INT_MAX ? value : value + extra; }

// The list with the connection's cell delay added to its last pair.
std::vector<HYDRA::DELAY_BUDGET> with_cell_delay(HYDRA::CONNECTION_RESULT result) {
    if (!result.delays.empty()) {
        HYDRA::DELAY_BUDGET& last = result.delays.back();
        // The two bounds are handled apart, since either may be unset: a last pair of 300, 420
        // with a cell delay of 50, INT_MAX becomes 350, 420.
        if (result.cell_delay.min != INT_MAX) last.min = add_unless_none(last.min, result.cell_delay.min);
        if (result.cell_delay.max != INT_MAX) last.max = add_unless_none(last.max, result.cell_delay.max);
    }
    // A member of a parameter is not moved implicitly on return, so without std::move the list
    // would be copied.
    return std::move(result.delays);
}

CDB_ATOM_OTERM* output_of(const CDB_ATOM_NODE* atom) {
    const CDB_ATOM_NODE::OTERM_RANGE oterms = atom->oterms();
    return oterms.empty() ? nullptr : *oterms.begin();
}

// The root has depth 0, so a leaf two links below it gives 2, the index of its pair in a
// root-first delay list. The node must be a valid id.
int depth_of(const SPAR_ITERM_FOREST& forest, int node) {
    int depth = 0;
    for (int up = forest.nodes[node].parent; up != -1; up = forest.nodes[up].parent) ++depth;
    return depth;
}

}  // namespace

SPAR_RIPPED_UP_COLLECTOR::SPAR_RIPPED_UP_COLLECTOR(const CDB_RE_ROUTING& routing, const CDB_RE_ROUTING_INCREMENTAL_DB& db)
    : m_routing(routing) {
    // Keeps the removed elements alone, because the routing that was added is not what was torn
    // up.
    for (const CDB_RE_ROUTING_DIFF_DETAIL& detail : db.get_detail())
        if (!detail.added) m_element_of_route.insert(detail.route_id, detail.element);
}

void SPAR_RIPPED_UP_COLLECTOR::operator()(int32_t route_id) {
    const auto found = m_element_of_route.find(route_id);
    if (found == m_element_of_route.end()) return;
    const int32_t port = found->value;
    // The element is used as a port index, so its range is checked before the lookup. Elements
    // that are not output ports are skipped, which leaves the one that leads to the net's driver.
    if (port < 0 || static_cast<size_t>(port) >= m_routing.port_info.size() ||
        m_routing.port_info[static_cast<size_t>(port)].kind != CDB_RE_PORT_KIND::OUTPUT)
        return;
    auto* root = const_cast<CDB_ATOM_OTERM*>(cdb_re_routing_output_port_of(m_routing, port));
    // The set of passed registers lasts for one call, so a sink behind a register can be collected
    // once from the net before it and again from the register's own net when both are torn up.
    for (CDB_ATOM_ITERM* sink : spar_sinks_through_zipi_registers(root)) connections.emplace_back(root, sink);
}

std::vector<CDB_ATOM_ITERM*> spar_sinks_through_zipi_registers(CDB_ATOM_OTERM* driver) {
    // Breadth first through the zipi registers the net feeds; each register is passed once, so a
    // ring of registers ends.
    std::vector<CDB_ATOM_ITERM*> sinks;
    KTL::DENSE_HASH_SET<const CDB_ATOM_NODE*> passed;
    std::deque<CDB_ATOM_OTERM*> pending{driver};
    while (!pending.empty()) {
        CDB_ATOM_OTERM* oterm = pending.front();
        pending.pop_front();
        for (CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE_HIERARCHY)) {
            const CDB_ATOM_NODE* atom = sink->get_my_node();
            if (!CUT_ATOM_UTIL::is_zipi_marked_reg(atom)) {
                sinks.push_back(sink);
            } else if (passed.insert(atom).second) {
                // A zipi register is not reported as a sink itself; the search goes on from its
                // first output, and a register without one ends that branch.
                if (CDB_ATOM_OTERM* out = output_of(atom)) pending.push_back(out);
            }
        }
    }
    return sinks;
}

void TAVRO_SPAR_IMPL::present_delays(SPAR_DELAY_TABLE& table) const {
    m_vcm->get_current_delays_for_iterm_forest(m_reroute_forest, table);
}

HYDRA::CONNECTION_RESULT TAVRO_SPAR_IMPL::achieved_delays(const HYDRA::IR_RESULT& result, const CDB_ATOM_OTERM* driver,
                                                          const CDB_ATOM_ITERM* sink) const {
    return result.get_delay_estimate(driver, sink);
}

void TAVRO_SPAR_IMPL::get_existing_hydra_delays() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Get existing HYDRA delays", BIN_LEVEL);
    SPAR_DELAY_TABLE table;
    present_delays(table);
    const bool use = SPAR_INI::tavro_spar_use_hydra_delays;
    const bool correlate = SPAR_INI::tavro_spar_debug && SPAR_INI::tavro_spar_dump_delay_correlation;
    for (const int leaf : m_reroute_forest.leaves()) {
        const auto found = table.find(m_reroute_forest.nodes[leaf].value);
        // A leaf the router has no delays for keeps those it has, whereas a leaf that is present
        // with an empty list is an internal error.
        if (found == table.end()) continue;
        const std::vector<HYDRA::DELAY_BUDGET>& delays = found->value;
        if (delays.empty()) SPAR_INTERNAL_ERROR("!db_vec.empty()");
        // Entry d belongs to the node at depth d; a list shorter than the path fills the upper
        // levels it has, a longer one leaves its extra entries unread.
        int node = leaf;
        // Depth and node climb together from the leaf. With a leaf at depth 2 and two entries,
        // depth 2 is skipped, then entry 1 goes to the middle node and entry 0 to the root.
        for (int depth = depth_of(m_reroute_forest, leaf); depth >= 0 && node != -1; --depth) {
            if (!m_reroute_forest.is_valid_node_id(node)) SPAR_INTERNAL_ERROR("m_reroute_forest.is_valid_node_id(node_id)");
            CDB_ATOM_ITERM* iterm = m_reroute_forest.nodes[node].value;
            // The step to the parent comes before the length check, so that a level without an
            // entry still moves the climb on.
            node = m_reroute_forest.nodes[node].parent;
            if (static_cast<size_t>(depth) >= delays.size()) continue;
            ARC_INFO* arc = get_arc_info(iterm);
            if (arc == nullptr) SPAR_INTERNAL_ERROR("arc");
            const HYDRA::DELAY_BUDGET& present = delays[static_cast<size_t>(depth)];
            // Printed ahead of the overwrite below, so the line shows the delays the record held
            // until now.
            if (correlate)
                tavro_debug("IRSPAR: iterm %s sta %d %d hydra %d %d", TAVRO_IR_UTILS::iterm_to_string(iterm).c_str(),
                            arc->min_delay, arc->max_delay, present.min, present.max);
            if (use) {
                arc->min_delay = present.min;
                arc->max_delay = present.max;
            }
        }
    }
    if (SPAR_INI::tavro_spar_print_hydra_min_delays) print_min_delay_probes();
}

void TAVRO_SPAR_IMPL::print_min_delay_probes() const {
    HYDRA::MINDELAY_ROUTER router("irspar", {});
    const ZIPI::UTIL zipi(DMGR_UTILITY::get_current_device());
    const TDB_NETLIST* timing = tdc_get_accessories()->get_tdb_netlist();
    std::vector<CDB_ATOM_ITERM*> probes;
    for (const int leaf : m_reroute_forest.leaves()) {
        // The probe runs from the driver of the path's root straight to the leaf, as one
        // connection rather than level by level.
        CDB_ATOM_ITERM* root_iterm = m_reroute_forest.nodes[m_reroute_forest.root_of(leaf)].value;
        if (root_iterm == nullptr) SPAR_INTERNAL_ERROR("root_iterm");
        const CDB_ATOM_OTERM* driver = root_iterm->get_source(CDB_TRAVERSE_HIERARCHY);
        if (driver == nullptr) SPAR_INTERNAL_ERROR("source_oterm");
        CDB_ATOM_ITERM* sink = m_reroute_forest.nodes[leaf].value;
        // Connections that cannot be routed stay out of probes too, so the loop after routing asks
        // for no result that was not requested.
        if (!router.can_route_connection(driver, sink, ALL_BITS, ALL_BITS)) continue;
        probes.push_back(sink);
        const bool may_change = !m_vcm->has_timing_dont_touch(sink->get_my_node(), timing, &zipi);
        router.add_connection(driver, sink, may_change, ALL_BITS, ALL_BITS);
    }
    const HYDRA::MINDELAY_RESULT result = router.route_all_new_connections();
    for (CDB_ATOM_ITERM* sink : probes) {
        const HYDRA::CONNECTION_RESULT probe = result.get_delay_estimate(sink);
        // Each probe is a single connection, so exactly one pair is expected, unlike the per-level
        // lists of the forest.
        if (probe.delays.size() != 1) SPAR_INTERNAL_ERROR("delays.size() == 1");
        tavro_debug("IRSPAR: iterm %s mindelay route %d %d \n", TAVRO_IR_UTILS::iterm_to_string(sink).c_str(),
                    probe.delays[0].min, probe.delays[0].max);
    }
}

void TAVRO_SPAR_IMPL::record_achieved_hydra_delays(const HYDRA::IR_RESULT& result) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Record achieved HYDRA delays", BIN_LEVEL);
    const bool debug = SPAR_INI::tavro_spar_debug;
    KTL::DENSE_HASH_SET<CDB_ATOM_ITERM*> printed;
    for (int root = m_reroute_forest.first_root; root != -1; root = m_reroute_forest.nodes[root].next_sibling) {
        const CDB_ATOM_OTERM* driver = m_reroute_forest.nodes[root].value->get_source(CDB_TRAVERSE_HIERARCHY);
        for (const int leaf : m_reroute_forest.leaves()) {
            // The leaf list covers the whole forest, so leaves under other roots are passed over;
            // their driver would be the wrong one for this lookup.
            if (m_reroute_forest.root_of(leaf) != root) continue;
            const std::vector<HYDRA::DELAY_BUDGET> delays =
                with_cell_delay(achieved_delays(result, driver, m_reroute_forest.nodes[leaf].value));
            // The last entry is the leaf's; the walk stops at the root however long the list.
            int node = leaf;
            // Entries are matched from the leaf end, not by depth: for a path of three nodes and
            // two entries, the leaf takes entry 1, its parent entry 0, and the root keeps its
            // values. An empty list writes nothing.
            for (size_t i = delays.size(); i-- > 0 && node != -1; node = m_reroute_forest.nodes[node].parent) {
                CDB_ATOM_ITERM* iterm = m_reroute_forest.nodes[node].value;
                ARC_INFO* arc = get_arc_info(iterm);
                if (arc == nullptr) SPAR_INTERNAL_ERROR("arc");
                // Nodes shared by several leaves are written once per leaf and keep the last
                // values, while the debug line appears for the first alone.
                arc->achieved_min_delay = delays[i].min;
                arc->achieved_max_delay = delays[i].max;
                if (debug && printed.insert(iterm).second)
                    tavro_debug("IRSPAR iterm %s achieved hydra delays %d:%d", TAVRO_IR_UTILS::iterm_to_string(iterm).c_str(),
                                arc->achieved_min_delay, arc->achieved_max_delay);
            }
        }
    }
    // Comes after the loops because it merges further iterms into the forest they walk.
    record_ripped_up_delays(result);
}

void TAVRO_SPAR_IMPL::record_ripped_up_delays(const HYDRA::IR_RESULT& result) {
    const std::shared_ptr<CDB_RE_ROUTING_INCREMENTAL_DB> db = result.get_routing_ripped_up_by_hydra();
    if (db == nullptr) return;
    // The collector reads the removed elements in its constructor, so the difference has to be
    // computed first.
    db->perform_diff();
    SPAR_RIPPED_UP_COLLECTOR collect(*m_routing, *db);
    for (const int32_t route_id : db->get_torn_up_route_ids()) collect(route_id);
    for (const auto& [driver, sink] : collect.connections) record_ripped_up_connection(result, driver, sink);
}

void TAVRO_SPAR_IMPL::record_ripped_up_connection(const HYDRA::IR_RESULT& result, CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* sink) {
    const uint32_t driver_id = driver->get_my_node()->get_id();
    const uint32_t sink_id = sink->get_my_node()->get_id();
    const std::vector<HYDRA::DELAY_BUDGET> delays = with_cell_delay(achieved_delays(result, driver, sink));
    // Returns before anything is changed: no record is marked as selected and the sink's forest
    // does not join the re-route forest.
    if (delays.empty()) {
        tavro_debug("Delays empty for oterm %d iterm %d", driver_id, sink_id);
        return;
    }
    tavro_debug("Updating delays for oterm %d iterm %d", driver_id, sink_id);
    // From the sink back through the zipi registers in front of it, one entry per segment; a
    // register seen before ends the walk.
    KTL::DENSE_HASH_SET<const CDB_ATOM_NODE*> passed;
    CDB_ATOM_ITERM* current = sink;
    // With two zipi registers in front of the sink and three entries, entry 2 goes to the sink,
    // entry 1 to the data input of the nearer register and entry 0 to that of the farther one.
    for (size_t i = delays.size(); i-- > 0;) {
        ARC_INFO* arc = get_arc_info(current);
        if (arc == nullptr) SPAR_INTERNAL_ERROR("arc != nullptr");
        arc->achieved_min_delay = delays[i].min;
        arc->achieved_max_delay = delays[i].max;
        // The iteration history keeps selected records, so the mark lets later iterations find
        // these delays.
        arc->selected = ARC_INFO::SELECTED;
        const CDB_ATOM_OTERM* source = current->get_source(CDB_TRAVERSE_HIERARCHY);
        const CDB_ATOM_NODE* reg = source == nullptr ? nullptr : source->get_my_node();
        if (reg == nullptr || !CUT_ATOM_UTIL::is_zipi_marked_reg(reg) || !passed.insert(reg).second) continue;
        if (CDB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_PORT_D, 0)) current = data;
    }
    // Joining the forest puts the torn-up connection among those whose structure is saved for the
    // history of this iteration.
    merge_into(m_reroute_forest, sorted_iterm_forest(sink));
}
