#pragma once
// The setup criticality of each connection of a placed netlist, for timing-driven placing and
// routing. It keeps a timing netlist of its own (the process's timing netlist and its analysis
// results stay as they are), annotated in the slow corner: cells from the timing model,
// connections estimated from the atoms' present locations or set from their routes. An analysis
// against the loaded clock constraints then gives each connection, by its sink terminal, the
// criticality 1 - (slack - worst slack) / (largest requirement - worst slack): 1 on the worst path,
// towards 0 with more slack; 0 for a connection on no constrained path. The requirement of a
// slack is its clock relation, so "largest requirement - worst slack" is the longest path's delay.
#include "fitter/route/fitter_route_device.h"
#include "tsm/tsm_sta.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;

using CONNECTION_CRITICALITIES = std::unordered_map<const CDB_ATOM_ITERM*, float>;
// Route delays of connections, by their sink terminals.
using CONNECTION_DELAYS = std::vector<std::pair<const CDB_ATOM_ITERM*, ROUTE_DELAY>>;

class TIMING_CRITICALITY {
public:
    explicit TIMING_CRITICALITY(CDB_ATOM_NETLIST& netlist);
    ~TIMING_CRITICALITY();
    TIMING_CRITICALITY(const TIMING_CRITICALITY&) = delete;
    TIMING_CRITICALITY& operator=(const TIMING_CRITICALITY&) = delete;

    // Every connection's delay estimated from the atoms' present locations.
    void estimate_from_placement();
    // The delay of one connection's route (from its driver's element to the sink's, inclusive).
    void set_route_delay(const CDB_ATOM_ITERM* sink, const ROUTE_DELAY& delay);
    // The same for many connections: their timing edges are looked up on the oneTBB workers.
    void set_route_delays(const CONNECTION_DELAYS& delays);
    // Analyses the delays as they stand; the criticalities of that analysis (empty when no path
    // is constrained: no clock constraints, or no register-to-register path).
    const CONNECTION_CRITICALITIES& analyse();
    const CONNECTION_CRITICALITIES& criticalities() const { return m_criticalities; }
    // The worst setup slack of the last analysis (INT_MAX when none).
    int32_t worst_slack() const { return m_worst_slack; }

private:
    void set_edge_delay(int32_t edge, const ROUTE_DELAY& delay);
    // Sets the criticalities of the connections the map holds already, when it holds exactly
    // these: the analyses of one netlist weigh the same connections as a rule, and their entries
    // are then not freed and made anew. False otherwise: the map is then to be made anew.
    bool set_in_place(const std::vector<std::pair<const CDB_ATOM_ITERM*, float>>& weighed);

    std::unique_ptr<TDB_NETLIST> m_netlist;
    const TDB_CORNER* m_corner = nullptr;
    STA_KNOWN_CLOCKS m_clocks;
    std::shared_ptr<const STA_GRAPH> m_graph;
    CONNECTION_CRITICALITIES m_criticalities;
    int32_t m_worst_slack = INT_MAX;
};
