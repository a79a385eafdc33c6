/*
 * Adds up wire lengths over the output terminals that drive something and prints count, sum and
 * mean. The terminal's range in oterm_fanout selects the pins, and net_length boxes their
 * positions from the float placement. The state is only read.
 */
#include "fitter/fit/fit_net_stats.h"

#include "fitter/fitcc/fitter_debug_line.h"

#include <algorithm>

namespace FIT::KI {
namespace {

// The half-perimeter of the box around the placed pins of the net from the driver to its fanout
// range [first, end).
double net_length(const STATE& state, NODE_ID driver, const NODE_DATA& data, uint32_t first, uint32_t end) {
    const FLOAT_PLACEMENT& placement = state.float_placement;
    float low_x = 0, high_x = 0, low_y = 0, high_y = 0;
    int placed = 0;
    const auto add = [&](NODE_ID node) {
        // The size test has to come first: a node past the end of the locations counts as
        // unplaced.
        if (node.value >= placement.locations.size() || FLOAT_PLACEMENT::is_unplaced(placement.locations[node.value])) return;
        const FLOAT_LOC& at = placement.locations[node.value];
        // The first placed pin sets all four bounds; starting from the zeros would stretch the box
        // to the origin.
        low_x = placed ? std::min(low_x, at.x) : at.x;
        high_x = placed ? std::max(high_x, at.x) : at.x;
        low_y = placed ? std::min(low_y, at.y) : at.y;
        high_y = placed ? std::max(high_y, at.y) : at.y;
        ++placed;
    };
    add(driver);
    for (uint32_t i = first; i < end; ++i) add(data.fanout[i].node);
    // Pins at (1, 2), (4, 6) and (3, 3) give 3 + 4 = 7.
    return placed < 2 ? 0.0 : double(high_x - low_x) + double(high_y - low_y);
}

}  // namespace

void print_netlist_net_wl_stats(const STATE& state, bool, bool, bool) {
    long long nets = 0;
    double total = 0;
    for (NODE_ID node : state.netlist.nodes) {
        const NODE_DATA& data = state.netlist.graph.node_data[node.value];
        for (const OPORT& port : data.oports) {
            const auto range = state.netlist.graph.oterm_fanout.find(OTERM{node, port});
            if (range == state.netlist.graph.oterm_fanout.end() || range->value.first == range->value.second) continue;
            // Nets with fewer than two placed pins count too, adding 0 and so lowering the mean.
            ++nets;
            total += net_length(state, node, data, range->value.first, range->value.second);
        }
    }
    fitter_debug_line("FIT", "FIT nets: %lld", nets);
    fitter_debug_line("FIT", "FIT total net wire length: %.2f", total);
    fitter_debug_line("FIT", "FIT mean net wire length: %.2f", nets ? total / double(nets) : 0.0);
}

}  // namespace FIT::KI
