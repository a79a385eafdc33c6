/*
 * Turns the lists of a failed re-route into debug lines, from the first unrouted connection to the
 * nets left congested or torn up. spar_report_no_route picks what to print, and a small template
 * joins net ids from either kind of set.
 */
#include "hold_repair/tavro_spar_no_route.h"

#include "db/db_cdb_atom.h"
#include "frame/tavro_debug.h"
#include "hold_repair/tavro_ir_utils.h"

#include <sstream>
#include <string>

namespace {

// Ids keep the container's iteration order: 7 and 12 become "7, 12", and an empty container gives
// empty text.
template <class IDS>
std::string joined_net_ids(const IDS& ids) {
    std::ostringstream text;
    const char* separator = "";
    for (const uint64_t id : ids) {
        text << separator << id;
        separator = ", ";
    }
    return text.str();
}

}  // namespace

void spar_report_no_route(const SPAR_NO_ROUTE_LISTS& lists, int iteration, const TAVRO_IR_UTILS& utils) {
    if (!lists.no_routed_connections.empty()) {
        const auto& [net, sink] = lists.no_routed_connections.front();
        tavro_debug_braces("No-routed on connection: net {}, sink {} in iteration {}", net, sink, iteration);
        if (!lists.no_routed_iterms.empty()) {
            auto* iterm = const_cast<CDB_ATOM_ITERM*>(lists.no_routed_iterms.front());
            if (CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_HIERARCHY))
                utils.dump_connection(iterm, driver, nullptr);
        }
    }
    if (lists.congested_nets.empty() && lists.ripped_up_nets.empty()) return;
    tavro_debug("No-routed because congestion not resolved after reaching the max iteration.");
    // Returns before the ids are joined, so long net lists cost nothing below this debug level.
    if (!tavro_debug_enabled(MSG_D_LEVEL_2)) return;
    if (!lists.congested_nets.empty()) tavro_debug_braces("Congested nets: {}", joined_net_ids(lists.congested_nets));
    if (!lists.ripped_up_nets.empty())
        tavro_debug_braces("Autonomously ripped up nets: {}", joined_net_ids(lists.ripped_up_nets));
}
