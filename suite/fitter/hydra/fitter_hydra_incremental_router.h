#pragma once
// HYDRA::INCREMENTAL_ROUTER: re-routes a set of connections against the occupancy of the
// existing routing of the current device, without changing that routing until `commit`.
//
// A connection is a driver and the arcs to its sink (one per segment between the registers it
// crosses, see fitter_hydra_records.h) with a delay budget per segment and a criticality. The
// router finds, with the negotiated-congestion core, a path per segment that uses no element of
// another net: the fastest path when a segment has a maximum, a detour when the fastest path is
// quicker than its minimum; criticality weighs delay against congestion. It picks a free zipi
// site on the path for every register the connection crosses. Existing routing is never shared
// between nets; with autonomous rip-up the router may tear up existing nets that stand in the
// way (only nets whose sinks the terminal filter accepts), asks the budget callback for their
// budgets and routes them again. With autonomous rip-up the negotiation also asks the callback
// for each connection the filter accepts whose path a round tears up (an existing net's or the
// connection's own from an earlier round), and routes it again with the budgets it gets; when
// those rounds do not settle, the existing nets stay as they were. A connection whose budget
// cannot be met is routed as close to it as the device allows and listed in the result.
//
// Deterministic for a fixed order of add_connection calls. Host thread only.
#include "fitter/hydra/fitter_hydra_records.h"
#include "ktl_dense_hash_set.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CDB_RE_ROUTING;
class CDB_RE_ROUTING_INCREMENTAL_DB;
class DYGR_ROUTE_GRAPH;
class LCHIP_ZIPI_MANAGER;

namespace HYDRA {

struct IR_RESULT_DATA;
struct IR_REQUEST;

using BUDGET_CALLBACK = std::function<bool(std::vector<HYDRA_ITERM_INFO>&)>;
using TERMINAL_FILTER = std::function<bool(CDB_ATOM_ITERM*)>;
using ROUTER_OPTIONS = std::vector<std::pair<std::string, std::string>>;

struct IR_PARAMS {
    bool autonomous_ripup = false;   // may tear up existing nets that block a connection
    bool use_clock_skews = false;    // not read: the router knows no clock skews
    BUDGET_CALLBACK budget_callback; // budgets and criticality of the connections it tears up on its own
    LCHIP_ZIPI_MANAGER* zipi_manager = nullptr;  // not read: zipi sites are the router's choice
    int max_iterations = 0;          // negotiation rounds; 0 for the router's default
};

// The outcome of one routing run. Copies share the same data.
class IR_RESULT {
public:
    IR_RESULT();  // an empty result that did not succeed

    // Every connection routed, and no element left shared between nets.
    bool routing_succeeded() const;

    // The connection's per-segment delays (empty when the run did not route it).
    CONNECTION_RESULT get_delay_estimate(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm) const;
    // The location index (a routing element's global id) chosen for each register the
    // connection crosses, driver side first; empty when it crosses none or was not routed.
    std::vector<int32_t> get_zipi_placements(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm) const;

    // Connections without a route: (net id, index of the sink among the net's connections).
    const std::vector<std::pair<uint64_t, int>>& get_no_routed_conn() const;
    const std::vector<const CDB_ATOM_ITERM*>& get_hydra_no_routed_iterms() const;
    // Nets still sharing an element with another net when the negotiation gave up.
    const std::set<uint64_t>& get_congested_nets() const;
    // Existing nets the router tore up on its own.
    const KTL::DENSE_HASH_SET<uint64_t>& get_autonomously_ripped_up_nets() const;
    // The existing routing of the torn-up nets, recorded before the run changes anything.
    std::shared_ptr<CDB_RE_ROUTING_INCREMENTAL_DB> get_routing_ripped_up_by_hydra() const;
    // Routed connections whose delay misses a segment budget.
    const std::vector<const CDB_ATOM_ITERM*>& get_budget_missed_iterms() const;

private:
    friend class INCREMENTAL_ROUTER;
    explicit IR_RESULT(std::shared_ptr<const IR_RESULT_DATA> data) : m_data(std::move(data)) {}
    std::shared_ptr<const IR_RESULT_DATA> m_data;
};

// The net id of a driver in the result lists: its atom id in the high half, its port type and
// index in the low half.
uint64_t net_id(const CDB_ATOM_OTERM* oterm);

class INCREMENTAL_ROUTER {
public:
    // The routing and graph must be those of the current device. The name and options are kept
    // for the debug lines; no option changes the routing. Records
    // "HYDRA::INCREMENTAL_ROUTER::INCREMENTAL_ROUTER" with the name and the options in order.
    INCREMENTAL_ROUTER(const CDB_RE_ROUTING* routing, const DYGR_ROUTE_GRAPH* graph, std::string name,
                       ROUTER_OPTIONS options, TERMINAL_FILTER filter);
    ~INCREMENTAL_ROUTER();
    INCREMENTAL_ROUTER(const INCREMENTAL_ROUTER&) = delete;
    INCREMENTAL_ROUTER& operator=(const INCREMENTAL_ROUTER&) = delete;

    // A connection from the driver to the last arc's terminal, crossing the registers whose data
    // inputs end the earlier arcs (each must be driven by the arc before it, the first by the
    // driver). One budget per arc; missing budgets are unbounded. The last argument selects
    // nothing. False (nothing added) for a connection the netlist does not hold, more than three
    // arcs, a terminal without a routing element, or a sink added before.
    bool add_connection(CDB_ATOM_OTERM* oterm, const std::vector<CONNECTION_ARC>& arcs,
                        const std::vector<DELAY_BUDGET>& budgets, float criticality, unsigned);
    // An unbudgeted connection of one segment.
    bool add_connection(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm);

    // Routes every connection added since the last run. Records
    // "HYDRA::INCREMENTAL_ROUTER::route_all_new_connections" with the name, the two flags and
    // whether a zipi manager came.
    IR_RESULT route_all_new_connections(const IR_PARAMS& params);

    // Writes a successful result of this router into its routing: the old paths of the routed
    // and torn-up connections go, the new paths come in through the routing modifier, and each
    // crossed register's output tree hangs below its data input. False, with nothing changed,
    // for a result that did not succeed, of another router, or another routing. Records
    // "HYDRA::INCREMENTAL_ROUTER::commit" with the name; a scripted failure answers false.
    bool commit(IR_RESULT result, CDB_RE_ROUTING* routing);

private:
    const CDB_RE_ROUTING* m_routing;
    const DYGR_ROUTE_GRAPH* m_graph;
    std::string m_name;
    ROUTER_OPTIONS m_options;
    TERMINAL_FILTER m_filter;
    std::vector<IR_REQUEST> m_requests;
};

}  // namespace HYDRA
