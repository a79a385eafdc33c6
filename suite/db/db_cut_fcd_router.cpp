/*
 * Finds device routes for the connections of a netlist by breadth-first search over the routing
 * graph. The router walks atoms, outputs and sinks, asks two callbacks for the port gids, and
 * passes each mapped pair to the search. It keeps the paths found and counts the failures. Each
 * search starts afresh, so paths of different connections may share elements.
 */
#include "db/db_cut_fcd_router.h"

#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <string>
#include <unordered_map>

std::vector<DEV_GID> cut_fcd_find_route(const DYGR_ROUTE_INFO& route_info, const std::vector<DEV_GID>& sources, DEV_GID target,
                                        size_t max_hops) {
    std::unordered_map<DEV_GID, DEV_GID> previous;  // element -> the element it was reached from
    std::vector<DEV_GID> level;
    // Sources get the illegal id as predecessor, which ends the walk back. A source listed twice
    // is queued once.
    for (DEV_GID source : sources)
        if (previous.emplace(source, DEV_ILLEGAL_GLOBAL_ID).second) level.push_back(source);
    // The count is of elements, not edges: with max_hops 1 only a source that is itself the target
    // is found, and a path of three elements needs 3.
    for (size_t hops = 1; hops <= max_hops && !level.empty(); ++hops) {
        std::vector<DEV_GID> next;
        for (DEV_GID gid : level) {
            if (gid == target) {
                std::vector<DEV_GID> path;
                for (DEV_GID at = target; at != DEV_ILLEGAL_GLOBAL_ID; at = previous.at(at)) path.push_back(at);
                std::reverse(path.begin(), path.end());
                return path;
            }
            // The map also marks visited elements. The first arrival is kept, which makes the path
            // shortest and stops cycles.
            for (auto it = route_info.begin_fanout_gids(gid); it != route_info.end_fanout_gids(gid); ++it)
                if (previous.emplace(*it, gid).second) next.push_back(*it);
        }
        level = std::move(next);
    }
    return {};
}

CUT_SIMPLE_FCD_ROUTER::CUT_SIMPLE_FCD_ROUTER(CDB_ATOM_NETLIST* netlist, const DYGR_ROUTE_INFO* route_info,
                                             OTERM_PORT_GIDS get_oterm_port_gids, ITERM_PORT_GID get_iterm_port_gid)
    : m_netlist(netlist), m_route_info(route_info), m_get_oterm_port_gids(std::move(get_oterm_port_gids)),
      m_get_iterm_port_gid(std::move(get_iterm_port_gid)) {}

bool CUT_SIMPLE_FCD_ROUTER::work() {
    m_routes.clear();
    m_unrouted = 0;
    // With nothing to route the run succeeds and leaves no journal record.
    if (!m_netlist || !m_route_info) return true;
    for (CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        for (CDB_ATOM_OTERM* oterm : atom->oterm_slots()) {
            std::vector<unsigned> sources;
            if (!oterm || !m_get_oterm_port_gids(oterm, &sources) || sources.empty()) continue;
            for (CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE_HIERARCHY)) {
                unsigned target = DEV_ILLEGAL_GLOBAL_ID;
                // Unmapped terminals are passed over and do not count as unrouted, so they cannot
                // make the run fail.
                if (!m_get_iterm_port_gid(sink, &target) || target == DEV_ILLEGAL_GLOBAL_ID) continue;
                std::vector<DEV_GID> path = cut_fcd_find_route(*m_route_info, sources, target, MAX_HOPS);
                if (path.empty()) ++m_unrouted;
                else m_routes.push_back({oterm, sink, std::move(path)});
            }
        }
    }
    journal_record("CUT_SIMPLE_FCD_ROUTER::work",
                   "routes " + std::to_string(m_routes.size()) + ", unrouted " + std::to_string(m_unrouted));
    return m_unrouted == 0;
}
