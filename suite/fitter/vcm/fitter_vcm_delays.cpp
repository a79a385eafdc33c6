/*
 * Turns the present routing into per-segment delays for a re-route forest. For each leaf, the code
 * walks the forest to its root, and for each node on the way it climbs the routing from that
 * node's sink to collect wire delays. Both walks run upward from the sink, so a leaf's list is
 * reversed before it is stored.
 */
#include "fitter/vcm/fitter_vcm_delays.h"

#include <algorithm>
#include <optional>

namespace {

// The routed delay into the segment sink; none when the sink has no routing.
std::optional<HYDRA::DELAY_BUDGET> segment_delay(const CDB_ATOM_ITERM* sink, const CDB_RE_ROUTING& routing,
                                                 const VCM_ELEMENT_DELAY& element_delay) {
    const int32_t node = routing.get_first_iterm_route_id(sink);
    if (node == CDB_RE_NONE) return std::nullopt;
    HYDRA::DELAY_BUDGET total;
    for (int32_t up = routing.nodes[node].parent; up != CDB_RE_NONE; up = routing.nodes[up].parent) {
        const int32_t element = routing.nodes[up].value;
        // A port element ends the segment: wires above it belong to the segment before, which the
        // forest parent accounts for.
        if (cdb_re_is_port_element(element)) break;
        // Elements that are neither port nor wire add no delay, but the climb goes on through
        // them.
        if (!cdb_re_is_wire_element(element)) continue;
        const HYDRA::DELAY_BUDGET delay = element_delay(static_cast<uint32_t>(element) & ~CDB_RE_WIRE_BIT);
        total.min += delay.min;
        total.max += delay.max;
    }
    return total;
}

}  // namespace

bool vcm_current_delays(const VCM_ITERM_FOREST& forest, const CDB_RE_ROUTING& routing, const VCM_ELEMENT_DELAY& element_delay,
                        KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>>& delays) {
    bool complete = true;
    for (int leaf : forest.leaves()) {
        std::vector<HYDRA::DELAY_BUDGET> segments;
        bool routed = true;
        for (int node = leaf; node != -1 && routed; node = forest.nodes[node].parent) {
            const std::optional<HYDRA::DELAY_BUDGET> delay = segment_delay(forest.nodes[node].value, routing, element_delay);
            routed = delay.has_value();
            if (routed) segments.push_back(*delay);
        }
        // One unrouted segment drops the whole leaf: nothing is stored for it, an entry already in
        // the table stays, and the other leaves are still filled.
        if (!routed) {
            complete = false;
            continue;
        }
        // For a leaf c below b below root a the sums were pushed as c, b, a; the table needs a, b,
        // c.
        std::reverse(segments.begin(), segments.end());
        delays[forest.nodes[leaf].value] = std::move(segments);
    }
    return complete;
}
