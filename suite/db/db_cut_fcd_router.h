#pragma once
// The simple router of dedicated connections: for every connection of a netlist (an output
// terminal and each input terminal it drives) whose terminals map to device ports, a shortest
// path over the routing graph's real edges from one of the output's port gids to the input's port
// gid (breadth first, at most MAX_HOPS elements). Each run is recorded in the call journal with its
// counts of routes and unrouted connections.
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dygr.h"

#include <functional>
#include <vector>

struct CUT_FCD_ROUTE {
    CDB_ATOM_OTERM* source = nullptr;
    CDB_ATOM_ITERM* sink = nullptr;
    std::vector<DEV_GID> path;  // from a source port gid to the sink port gid
};

class CUT_SIMPLE_FCD_ROUTER {
public:
    static constexpr size_t MAX_HOPS = 64;
    using OTERM_PORT_GIDS = std::function<bool(CDB_ATOM_OTERM*, std::vector<unsigned>*)>;
    using ITERM_PORT_GID = std::function<bool(CDB_ATOM_ITERM*, unsigned*)>;

    CUT_SIMPLE_FCD_ROUTER(CDB_ATOM_NETLIST* netlist, const DYGR_ROUTE_INFO* route_info, OTERM_PORT_GIDS get_oterm_port_gids,
                          ITERM_PORT_GID get_iterm_port_gid);
    // Routes every connection whose terminals map to ports; false when some mapped connection
    // has no path.
    bool work();
    const std::vector<CUT_FCD_ROUTE>& get_routes() const { return m_routes; }
    size_t get_num_unrouted() const { return m_unrouted; }

private:
    CDB_ATOM_NETLIST* m_netlist;
    const DYGR_ROUTE_INFO* m_route_info;
    OTERM_PORT_GIDS m_get_oterm_port_gids;
    ITERM_PORT_GID m_get_iterm_port_gid;
    std::vector<CUT_FCD_ROUTE> m_routes;
    size_t m_unrouted = 0;
};

// The shortest path from any source to the target over real fanout edges, at most max_hops
// elements long; empty when there is none.
std::vector<DEV_GID> cut_fcd_find_route(const DYGR_ROUTE_INFO& route_info, const std::vector<DEV_GID>& sources, DEV_GID target,
                                        size_t max_hops);
