/*
 * Queues connection requests, routes them as one batch and writes a successful result into the
 * routing. add_connection checks a request and appends it to m_requests; route_all_new_connections
 * empties that queue into an IR_RUN; commit applies the returned result. The result names its
 * router and routing, and commit accepts it only from the same pair, so the calls belong on one
 * object, in that order.
 */
#include "fitter/hydra/fitter_hydra_incremental_router.h"

#include "db/db_cdb_re_modifier.h"
#include "db/db_cut.h"
#include "fitter/fitcc/fitter_debug_line.h"
#include "fitter/hydra/fitter_hydra_ir_data.h"
#include "fitter/hydra/fitter_hydra_ir_run.h"
#include "fitter/route/fitter_route_segments.h"
#include "fitter/route/fitter_route_writer.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <string>

namespace HYDRA {

namespace {

// Three arcs mean that a connection can cross at most two registers on its way.
constexpr size_t MAX_ARCS = 3;

}  // namespace

INCREMENTAL_ROUTER::INCREMENTAL_ROUTER(const CDB_RE_ROUTING* routing, const DYGR_ROUTE_GRAPH* graph, std::string name,
                                       ROUTER_OPTIONS options, TERMINAL_FILTER filter)
    : m_routing(routing), m_graph(graph), m_name(std::move(name)), m_options(std::move(options)), m_filter(std::move(filter)) {
    // Built from the member, because the name parameter has already been moved from.
    std::string arguments = m_name;
    for (const auto& [option, value] : m_options) arguments += ", " + option + "=" + value;
    journal_record("HYDRA::INCREMENTAL_ROUTER::INCREMENTAL_ROUTER", std::move(arguments));
}

INCREMENTAL_ROUTER::~INCREMENTAL_ROUTER() = default;

bool INCREMENTAL_ROUTER::add_connection(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) {
    // A plain connection is a single arc without budgets, at criticality 0. The last argument is
    // ignored by the other overload.
    return add_connection(oterm, {{iterm, -1}}, {}, 0.0f, ~0u);
}

bool INCREMENTAL_ROUTER::add_connection(CDB_ATOM_OTERM* oterm, const std::vector<CONNECTION_ARC>& arcs,
                                        const std::vector<DELAY_BUDGET>& budgets, float criticality, unsigned) {
    if (!oterm || arcs.empty() || arcs.size() > MAX_ARCS) return false;
    // Each arc's terminal is driven by the register that ends the arc before it (the driver
    // for the first); every arc but the last ends at a zipi register's data input.
    const CDB_ATOM_OTERM* driver = oterm;
    for (size_t i = 0; i < arcs.size(); ++i) {
        const CDB_ATOM_ITERM* iterm = arcs[i].dest_iterm;
        if (!iterm || iterm->get_source(CDB_TRAVERSE_HIERARCHY) != driver) return false;
        // The final arc leaves before the register tests, as its sink may be any kind of terminal.
        if (i + 1 == arcs.size()) break;
        const CDB_ATOM_NODE* reg = iterm->get_my_node();
        if (!CUT_ATOM_UTIL::is_zipi_marked_reg(reg) || iterm->get_port_type() != DB_PORT_D) return false;
        // The next arc must start at this register's output. For three arcs the expected drivers
        // are the given driver, then the first register, then the second.
        driver = reg->get_output_term_by_type(DB_OPORT_REGOUT);
    }
    const auto same_sink = [&](const IR_REQUEST& r) { return r.sink() == arcs.back().dest_iterm; };
    // Only requests still queued are compared, so a sink can be added again once a routing call
    // has emptied the queue.
    if (std::any_of(m_requests.begin(), m_requests.end(), same_sink)) return false;
    // Appended after all checks, so a refused connection leaves the queue unchanged.
    IR_REQUEST& request = m_requests.emplace_back();
    request.oterm = oterm;
    request.arcs = arcs;
    request.budgets = budgets;
    // Gives every arc a budget: three arcs with one budget get two more that run from 0 to
    // NO_DELAY_BOUND, and surplus budgets are cut off.
    request.budgets.resize(arcs.size(), DELAY_BUDGET{0, NO_DELAY_BOUND});
    request.criticality = std::clamp(criticality, 0.0f, 1.0f);
    return true;
}

IR_RESULT INCREMENTAL_ROUTER::route_all_new_connections(const IR_PARAMS& params) {
    journal_record("HYDRA::INCREMENTAL_ROUTER::route_all_new_connections",
                   m_name + ", " + (params.autonomous_ripup ? "true" : "false") + ", " +
                       (params.use_clock_skews ? "true" : "false") + ", " +
                       (params.zipi_manager ? "zipi manager" : "no zipi manager"));
    std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    // The queue is consumed before the device test below, so requests are gone even when routing
    // cannot start and must be added again.
    std::vector<IR_REQUEST> requests = std::move(m_requests);
    m_requests.clear();
    // Graphs are compared by address: the router works only while the current device's graph is
    // the one it was built with.
    if (!device || !m_routing || &device->graph() != m_graph) {
        fitter_debug_line("HYDRA", "%s: no routing graph of the current device to route on", m_name.c_str());
        auto data = std::make_shared<IR_RESULT_DATA>();
        data->router = this;
        data->routing = m_routing;
        return IR_RESULT(std::move(data));
    }
    IR_RUN run(this, *m_routing, std::move(device), std::move(requests), m_filter, params);
    return IR_RESULT(run.run());
}

bool INCREMENTAL_ROUTER::commit(IR_RESULT result, CDB_RE_ROUTING* routing) {
    // A test may make the commit fail before anything is written.
    if (journal_record("HYDRA::INCREMENTAL_ROUTER::commit", m_name).failed) return false;
    const IR_RESULT_DATA& data = *result.m_data;
    // Every test comes before the modifier is created, so a refused result leaves the routing
    // untouched.
    if (data.router != this || !routing || routing != m_routing || data.routing != routing || !data.succeeded) return false;
    CDB_RE_ROUTING_MODIFIER modifier(routing, m_name);
    ROUTE_WRITER writer(modifier, *routing);
    // Must be collected before the split below, which takes apart the merges this list remembers;
    // the last loop restores them.
    std::vector<const CDB_ATOM_NODE*> registers = merged_registers(*routing);
    modifier.split_at_all_routing_registers();
    // Old routes are erased before new ones are written, so that a replaced sink does not keep its
    // former path.
    for (const CDB_ATOM_ITERM* sink : data.replaced_sinks) writer.erase_sink(sink);
    for (const CDB_ATOM_OTERM* source : data.torn_up_sources) modifier.erase(source);
    for (const CDB_ATOM_NODE* reg : data.placed_registers) modifier.erase(reg->get_output_term_by_type(DB_OPORT_REGOUT));
    for (const IR_SEGMENT_ROUTE& route : data.routes) writer.write(route.source, route.path, route.sink);
    // Registers crossed by the new routes join those merged before, and both groups are merged
    // once all segments are in place.
    registers.insert(registers.end(), data.crossed_registers.begin(), data.crossed_registers.end());
    for (const CDB_ATOM_NODE* reg : registers) modifier.merge_at_routing_register(reg);
    return true;
}

}  // namespace HYDRA
