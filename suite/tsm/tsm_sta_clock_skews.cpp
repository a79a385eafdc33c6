/*
 * Turns the clock arrivals of a finished analysis into per-register skews on the netlist's clock
 * edges. Each corner takes two passes over the registers: the first finds the earliest arrivals
 * per clock, the second subtracts them, so the minima must be complete before any skew is written.
 */
#include "tsm/tsm_sta_clock_skews.h"

#include "tsm/tsm_sta_engine.h"
#include "tsm/tsm_tdb.h"

#include <cmath>
#include <map>

namespace {

// The two minima are independent and may come from different registers; INT32_MAX lets the first
// arrival replace it.
struct EARLIEST {
    int32_t late = INT32_MAX;
    int32_t early = INT32_MAX;
};

int32_t scaled(int32_t ps, float scaling) { return int32_t(std::lround(double(ps) * double(scaling))); }

}  // namespace

int32_t sta_write_register_clock_skews(TDB_NETLIST& netlist, const STA_RESULTS& results, float scaling) {
    const STA_GRAPH& graph = results.graph();
    int32_t non_zero = 0;
    for (const STA_CORNER_RESULT& corner : results.corners()) {
        // Both passes share this test, so the second finds an entry for every clock it looks up.
        const auto reached = [&](size_t r) {
            const int32_t pin = graph.reg_clock_pin[r];
            return pin >= 0 && graph.reg_clock_edge[r] >= 0 && corner.clock_max[size_t(pin)] != STA_NONE;
        };
        std::map<int, EARLIEST> earliest;  // by clock
        for (size_t r = 0; r < graph.registers.size(); ++r) {
            if (!reached(r)) continue;
            const auto pin = size_t(graph.reg_clock_pin[r]);
            EARLIEST& e = earliest[graph.node_clock[pin]];
            e.late = std::min(e.late, corner.clock_max[pin]);
            e.early = std::min(e.early, corner.clock_min[pin]);
        }
        for (size_t r = 0; r < graph.registers.size(); ++r) {
            if (!reached(r)) continue;
            const auto pin = size_t(graph.reg_clock_pin[r]);
            const EARLIEST& e = earliest[graph.node_clock[pin]];
            // With late arrivals 500 and 620 and scaling 0.5, the skews are 0 and 60.
            const int32_t late = scaled(corner.clock_max[pin] - e.late, scaling);
            const int32_t early = scaled(corner.clock_min[pin] - e.early, scaling);
            netlist.set_4_delays(graph.reg_clock_edge[r], {late, late, early, early}, corner.corner);
            // Counted per corner: an edge skewed in two corners adds 2.
            if (late != 0 || early != 0) ++non_zero;
        }
    }
    return non_zero;
}
