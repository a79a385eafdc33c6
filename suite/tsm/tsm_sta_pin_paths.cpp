// The longest paths at the pins that no I/O delay constrains, from an analysis result: a forward
// walk over the levels with the corner's maximum delays, from the unconstrained input ports and
// from the registers' launch at once.
#include "tsm/tsm_sta_engine.h"
#include "tsm/tsm_sta_parallel.h"
#include "tsm/tsm_sta_walk.h"

#include <algorithm>

namespace {

int32_t later(int32_t a, int32_t b) { return a == STA_NONE ? b : b == STA_NONE ? a : std::max(a, b); }

// The latest time over the node's fan-in edges from the times at their sources; STA_NONE when
// none is reached.
int32_t latest_in(const STA_GRAPH& g, const STA_PATH_RESULT& setup, const std::vector<int32_t>& time, size_t dense) {
    int32_t latest = STA_NONE;
    for (uint32_t f = g.in_offsets[dense]; f < g.in_offsets[dense + 1]; ++f) {
        const int32_t from = time[static_cast<size_t>(g.in_src[f])];
        if (from != STA_NONE) latest = later(latest, sta_clamp_slack(int64_t(from) + setup.edges[f].delay));
    }
    return latest;
}

}  // namespace

STA_PIN_PATHS STA_RESULTS::pin_paths(const STA_CORNER_RESULT& corner) const {
    const STA_GRAPH& g = *m_graph;
    const std::vector<TDB_4_DELAYS>& delays = delays_of(corner);
    const size_t nodes = g.role.size();
    std::vector<uint8_t> constrained(nodes, 0);
    for (const STA_PORT_DELAY& port : m_ports) constrained[static_cast<size_t>(port.node)] = 1;
    const auto output_port = [&](size_t id) { return m_netlist->get_node(static_cast<int32_t>(id))->get_iterm() != nullptr; };

    // By dense index: the latest time from an input's pin and from the clock at its source
    // through a register's launch. The clock network carries clocks, not these paths.
    std::vector<int32_t> from_input(nodes, STA_NONE), from_register(nodes, STA_NONE);
    std::vector<uint8_t> clock_network(nodes, 0);
    for (size_t id = 0; id < nodes; ++id) {
        const auto dense = static_cast<size_t>(g.dense[id]);
        clock_network[dense] = g.node_clock[id] >= 0;
        if (g.role[id] == STA_GRAPH::PORT && !constrained[id] && !output_port(id) && !clock_network[dense])
            from_input[dense] = 0;
    }
    std::vector<int32_t> register_of_data_pin(nodes, -1);
    for (size_t r = 0; r < g.registers.size(); ++r) {
        if (g.reg_data_pin[r] >= 0) register_of_data_pin[static_cast<size_t>(g.reg_data_pin[r])] = static_cast<int32_t>(r);
        const int32_t pin = g.reg_clock_pin[r];
        if (pin < 0 || corner.clock_max[static_cast<size_t>(pin)] == STA_NONE) continue;
        const int32_t tco = m_netlist->get_micro_delay(g.registers[r], TDB_MICRO_TCO, corner.corner);
        from_register[static_cast<size_t>(g.dense[static_cast<size_t>(g.registers[r])])] =
            corner.clock_max[static_cast<size_t>(pin)] + sta_edge_delay(delays, g.reg_clock_edge[r], true) + tco;
    }
    for (size_t level = 0; level + 1 < g.level_offsets.size(); ++level) {
        sta_for_range(g.level_offsets[level], g.level_offsets[level + 1], [&](size_t n) {
            if (clock_network[n]) return;
            from_input[n] = latest_in(g, corner.setup, from_input, n);
            from_register[n] = latest_in(g, corner.setup, from_register, n);
        });
    }

    STA_PIN_PATHS paths;
    for (size_t id = 0; id < nodes; ++id) {
        const auto dense = static_cast<size_t>(g.dense[id]);
        if (g.role[id] == STA_GRAPH::PORT && !constrained[id] && output_port(id)) {
            paths.input_to_output = later(paths.input_to_output, latest_in(g, corner.setup, from_input, dense));
            paths.register_to_output = later(paths.register_to_output, latest_in(g, corner.setup, from_register, dense));
            continue;
        }
        const int32_t r = register_of_data_pin[id];
        if (r < 0) continue;
        const int32_t arrival = latest_in(g, corner.setup, from_input, dense);
        const int32_t pin = g.reg_clock_pin[static_cast<size_t>(r)];
        if (arrival == STA_NONE || pin < 0 || corner.clock_min[static_cast<size_t>(pin)] == STA_NONE) continue;
        // The time the input needs before the clock's edge at its source: against the earliest
        // clock at the register, as its setup check takes it.
        const int32_t clock = corner.clock_min[static_cast<size_t>(pin)] +
                              sta_edge_delay(delays, g.reg_clock_edge[static_cast<size_t>(r)], false);
        const int32_t tsu = m_netlist->get_micro_delay(g.registers[static_cast<size_t>(r)], TDB_MICRO_TSU, corner.corner);
        paths.input_to_register = later(paths.input_to_register, sta_clamp_slack(int64_t(arrival) + tsu - clock));
    }
    return paths;
}
