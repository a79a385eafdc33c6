/*
 * Tests one timing edge for re-routing: index, edge kind and routing come before the slack, so
 * init_arc_timing runs just for edges that passed the rest.
 */
#include "setup_repair/tavro_irtt_candidates.h"

#include "tsm/tsm_tdb.h"

std::optional<IRTT_CANDIDATE> irtt_find_candidate(const TDB_NETLIST& netlist, const TAVRO_IR_UTILS& utils,
                                                  int32_t edge_index) {
    if (edge_index < 0 || edge_index >= netlist.get_edge_count()) return std::nullopt;
    const TDB_EDGE* edge = netlist.get_edge(edge_index);
    if (edge == nullptr || !edge->is_ic_edge()) return std::nullopt;
    CDB_ATOM_ITERM* iterm = edge->get_iterm();
    if (iterm == nullptr || !utils.has_iterm_routing(iterm) || !utils.is_iterm_reroutable(iterm)) return std::nullopt;
    IRTT_CANDIDATE candidate{edge, utils.init_arc_timing(edge, {}), iterm};
    // The slack exists only once the arc record is filled, which puts this test last.
    if (!irtt_has_valid_setup_slack(candidate.arc.setup_slack)) return std::nullopt;
    return candidate;
}
