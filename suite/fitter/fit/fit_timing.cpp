/*
 * Estimates the timing of a netlist from cell delays and placement distances. The constructor
 * reads the cell delays once; each run then derives a delay per connection, walks the fanin depth
 * first to settle arrivals, and goes back over that order for required times and slacks, which end
 * up in tables keyed by sink. The steps must run in this sequence, as each reads vectors filled by
 * the one before. Times are integer picoseconds during the run and seconds in the result, while
 * slack ratios have no unit.
 */
#include "fitter/fit/fit_timing.h"

#include "db/db_cdb_atom.h"
#include "ddb/ddb_dev_timing_model.h"
#include "fitter/fit/fit_slot_order.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "pti/tsm_pti_delays.h"
#include "tsm/tsm_tdb_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace FIT {
namespace {

// Distance in tiles assumed for a connection when either end has no location.
constexpr int UNPLACED_DISTANCE = 2;
// Larger than any real requirement, so the first std::min replaces it. It is swapped for the
// period before any arithmetic, which could otherwise overflow.
constexpr int64_t NO_REQUIREMENT = std::numeric_limits<int64_t>::max();

int32_t slowest(const TDB_4_DELAYS& delays) { return std::max(delays[0], delays[1]); }

// These types bound paths on both sides: paths into them end there, and new ones start at their
// outputs with arrival 0.
bool is_sequential(CORE_NODE_TYPE type) {
    switch (type) {
        case CORE_NODE_TYPE::FF:
        case CORE_NODE_TYPE::MLUT:
        case CORE_NODE_TYPE::RAM:
        case CORE_NODE_TYPE::RAM_SLICE:
        case CORE_NODE_TYPE::MAC:
        case CORE_NODE_TYPE::FP_MAC:
        case CORE_NODE_TYPE::DSP_PRIME: return true;
        default: return false;
    }
}

class KORMUND_ENGINE final : public TIMING_ENGINE_BASE {
public:
    // The state is held by reference and must outlive the engine. The delay model has to be built
    // before the cell arcs are read, since they are computed from it.
    explicit KORMUND_ENGINE(const STATE& state)
        : m_state(state),
          m_delays(TDB_TIMING_MODEL(*dev_timing_model_info(DEV_TIMING_MODEL_SLOW_900MV_100C))) {
        read_cell_arcs();
    }

    // The options have no effect here. Connections and locations are read afresh, so a run
    // reflects the placement at the time of the call.
    TIMING run(const TIMING_OPTIONS&) override {
        prepare();
        order_and_arrive();
        return require_and_slack();
    }

private:
    // The driver cell arc of every node whose atom the environment's netlist holds.
    void read_cell_arcs() {
        // Nodes without an atom keep 0 and add only distance delay. The size is fixed at
        // construction, so the state must not gain nodes while the engine is in use.
        m_arc_ps.assign(m_state.netlist.types.size(), 0);
        const FITCC_ENV* env = FITCC_ENV::get_env();
        const CDB_ATOM_NETLIST* atoms = env ? env->get_atom_netlist() : nullptr;
        if (atoms == nullptr) return;
        for (const CDB_ATOM_NODE* atom : atoms->cnodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->get_id() < m_arc_ps.size()) m_arc_ps[atom->get_id()] = slowest(m_delays.cell_arc_delay(atom));
    }

    int64_t distance_delay(int tiles) {
        // Fills the table up to the requested distance: asking for 5 first computes 0 to 5, and
        // later requests in that range are plain reads. The entries depend on the delay model
        // alone, so they stay valid between runs. The distance must not be negative.
        while (m_distance_ps.size() <= size_t(tiles))
            m_distance_ps.push_back(slowest(m_delays.estimated_delay_for_distance(int(m_distance_ps.size()))));
        return m_distance_ps[size_t(tiles)];
    }

    int manhattan(NODE_ID a, NODE_ID b) const {
        const auto& locations = m_state.float_placement.locations;
        if (a.value >= locations.size() || b.value >= locations.size()) return UNPLACED_DISTANCE;
        const FLOAT_LOC& p = locations[a.value];
        const FLOAT_LOC& q = locations[b.value];
        if (FLOAT_PLACEMENT::is_unplaced(p) || FLOAT_PLACEMENT::is_unplaced(q)) return UNPLACED_DISTANCE;
        // The sum is rounded once, not each axis: from (1.25, 2) to (3, 4.5) is 1.75 + 2.5 = 4.25,
        // so 4 tiles, where rounding each part would give 5.
        return int(std::lround(std::fabs(double(p.x) - q.x) + std::fabs(double(p.y) - q.y)));
    }

    // Per node: whether paths start or end there; per connection (flat over the nodes' fanin
    // lists): its delay on the current placement.
    void prepare() {
        const NETLIST& netlist = m_state.netlist;
        const size_t nodes = netlist.types.size();
        m_first_fanin.assign(nodes + 1, 0);
        // Running totals of the fanin counts: counts of 2, 0 and 3 give 0, 2, 2, 5. Fanin i of a
        // node is connection m_first_fanin[node] + i, and the last entry is the number of
        // connections.
        for (size_t node = 0; node < nodes; ++node)
            m_first_fanin[node + 1] = m_first_fanin[node] + uint32_t(netlist.graph.node_data[node].fanin.size());
        m_delay_ps.assign(m_first_fanin[nodes], 0);
        m_cut.assign(m_first_fanin[nodes], false);
        m_launches.assign(nodes, false);
        m_captures.assign(nodes, false);
        const auto& core = m_state.symbol_table.cache.core_node_types;
        for (NODE_ID node : netlist.nodes) {
            const NODE_DATA& data = netlist.graph.node_data[node.value];
            const TYPE_ID type = netlist.types[node.value];
            const bool sequential = type.is_valid() && type.value < core.size() && is_sequential(core[type.value]);
            // A node without fanin starts paths and one without fanout ends them, whatever its
            // type, so inputs and outputs of the design need no special case.
            m_launches[node.value] = sequential || data.fanin.empty();
            m_captures[node.value] = sequential || data.fanout.empty();
            for (size_t i = 0; i < data.fanin.size(); ++i) {
                const NODE_ID driver = data.fanin[i].second.node;
                // The driver's cell delay is charged to the connection it drives, so a node's
                // arrival leaves out its own cell. A 120 ps distance and an 80 ps arc make 200 ps.
                m_delay_ps[m_first_fanin[node.value] + i] = distance_delay(manhattan(driver, node)) + m_arc_ps[driver.value];
            }
        }
    }

    // Arrival at every node's output, and the order in which the arrivals were settled (drivers
    // first). A connection from a node still on the walk's stack closes a loop and is cut.
    void order_and_arrive() {
        const NETLIST& netlist = m_state.netlist;
        std::vector<uint8_t>& state = m_walk_state;
        state.assign(netlist.types.size(), NEW);
        m_arrival_ps.assign(netlist.types.size(), 0);
        m_order.clear();
        // An explicit stack instead of recursion, so deep logic cannot exhaust the call stack.
        auto& stack = m_walk_stack;
        stack.clear();
        for (NODE_ID root : netlist.nodes) {
            if (state[root.value] != NEW) continue;
            stack.emplace_back(root.value, 0);
            state[root.value] = OPEN;
            while (!stack.empty()) {
                // These are references into the stack, which emplace_back may reallocate. The
                // fanin counter is therefore advanced before the push, and the loop restarts right
                // after it.
                auto& [node, next] = stack.back();
                const auto& fanin = netlist.graph.node_data[node].fanin;
                // A launching node is settled at once without looking at its fanin; its drivers
                // are reached from another root or another sink.
                if (!m_launches[node] && next < fanin.size()) {
                    const uint32_t driver = fanin[next].second.node.value;
                    const uint32_t connection = m_first_fanin[node] + next++;
                    // If A and B drive each other and the walk starts at A, B is opened next and
                    // finds A still open, so the connection from A to B is cut and the one from B
                    // to A stays.
                    if (state[driver] == OPEN) m_cut[connection] = true;
                    if (state[driver] != NEW) continue;
                    state[driver] = OPEN;
                    stack.emplace_back(driver, 0);
                    continue;
                }
                // Drivers of uncut connections are already settled here, so the latest of their
                // arrivals plus delay is final. Launching nodes stay at 0.
                int64_t arrival = 0;
                for (size_t i = 0; !m_launches[node] && i < fanin.size(); ++i) {
                    const uint32_t connection = m_first_fanin[node] + uint32_t(i);
                    if (!m_cut[connection])
                        arrival = std::max(arrival, m_arrival_ps[fanin[i].second.node.value] + m_delay_ps[connection]);
                }
                m_arrival_ps[node] = arrival;
                state[node] = DONE;
                m_order.push_back(node);
                stack.pop_back();
            }
        }
    }

    // A cut connection ends a path just as a capturing node does: it is measured against the
    // period and passes no requirement on to its driver.
    bool is_end(uint32_t node, uint32_t connection) const { return m_captures[node] || m_cut[connection]; }

    TIMING require_and_slack() {
        const NETLIST& netlist = m_state.netlist;
        // The period is the longest delay to any path end, not a given clock target. Ends reached
        // at 900 and 1200 ps give 1200 ps and slacks of 300 and 0.
        int64_t period = 0;
        for (uint32_t node : m_order) {
            const auto& fanin = netlist.graph.node_data[node].fanin;
            for (size_t i = 0; i < fanin.size(); ++i) {
                const uint32_t connection = m_first_fanin[node] + uint32_t(i);
                if (is_end(node, connection))
                    period = std::max(period, m_arrival_ps[fanin[i].second.node.value] + m_delay_ps[connection]);
            }
        }
        // Required times at node outputs, settled from the ends back toward the starts; the
        // results of each connection in the order they are settled.
        std::vector<int64_t>& required = m_required_ps;
        required.assign(netlist.types.size(), NO_REQUIREMENT);
        RESULTS& results = m_results;
        results.clear();
        for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
            const uint32_t node = *it;
            const auto& fanin = netlist.graph.node_data[node].fanin;
            // Without a recorded requirement the node's output is due at the period.
            const int64_t at_output = required[node] == NO_REQUIREMENT ? period : required[node];
            for (size_t i = 0; i < fanin.size(); ++i) {
                const uint32_t connection = m_first_fanin[node] + uint32_t(i);
                const OTERM& driver = fanin[i].second;
                const int64_t due = is_end(node, connection) ? period : at_output;
                // With 700 ps due, a driver arrival of 400 and a delay of 200, the slack is 100
                // and the driver's output is due by 500 at the latest.
                const int64_t slack = due - (m_arrival_ps[driver.node.value] + m_delay_ps[connection]);
                // Launching drivers are left out because paths start there and nothing further
                // back depends on their required time.
                if (!m_launches[driver.node.value] && !m_cut[connection])
                    required[driver.node.value] = std::min(required[driver.node.value], due - m_delay_ps[connection]);
                results.sinks.push_back({NODE_ID(node), fanin[i].first});
                results.drivers.push_back(driver);
                results.slack.push_back(float(double(slack) * 1e-12));
                // A period of zero, as when there are no connections, would make the division
                // meaningless. A slack of 300 ps in a period of 1200 gives 0.25.
                results.slack_ratio.push_back(period == 0 ? 0.0f : float(double(slack) / double(period)));
            }
        }
        TIMING timing;
        timing.period = float(double(period) * 1e-12);
        fill_tables(timing);
        return timing;
    }

    // The magnitudes, then the three tables (one capacity), each searched or filled in the order
    // of its slots; a sink met twice keeps the results settled last, as plain assignments in
    // settling order would.
    void fill_tables(TIMING& timing) {
        const RESULTS& results = m_results;
        const size_t count = results.sinks.size();
        if (count == 0) return;
        const auto& fanouts = m_state.netlist.graph.oterm_fanout;
        m_magnitude.assign(count, 0.0f);
        // The magnitude of a connection is the fanout of its driver; without fanout entries it
        // stays 0. The grouping must use the capacity of the very table searched, or its order
        // would not match the slots.
        if (!fanouts.empty()) {
            group_by_table_region(
                m_by_driver, fanouts.capacity(), count, [&](size_t i) { return results.drivers[i]; },
                [&](size_t i) { return std::pair(results.drivers[i], uint32_t(i)); });
            // The index leads back to the settling position, which the grouping has shuffled.
            for (const auto& [driver, i] : m_by_driver) m_magnitude[i] = float(fanout(driver));
        }
        // Reserving comes first because the capacity read below must be the one the tables have
        // while they are filled.
        for (auto* table : {&timing.slack, &timing.slack_ratio, &timing.magnitude}) table->reserve(uint32_t(count));
        group_by_table_region(
            m_rows, timing.slack.capacity(), count, [&](size_t i) { return results.sinks[i]; },
            [&](size_t i) { return ROW{results.sinks[i], results.slack[i], results.slack_ratio[i], m_magnitude[i]}; });
        for (const ROW& row : m_rows) {
            timing.slack[row.sink] = row.slack;
            timing.slack_ratio[row.sink] = row.slack_ratio;
            timing.magnitude[row.sink] = row.magnitude;
        }
    }

    // The table stores a begin and end position per driver, so a range of 4 to 7 means three
    // sinks. A driver without an entry has none.
    uint32_t fanout(const OTERM& driver) const {
        const auto range = m_state.netlist.graph.oterm_fanout.find(driver);
        return range == m_state.netlist.graph.oterm_fanout.end() ? 0 : range->value.second - range->value.first;
    }

    enum : uint8_t { NEW, OPEN, DONE };  // a node's state in the walk that orders the arrivals

    // Each connection's results in the order they are settled.
    struct RESULTS {
        std::vector<ITERM> sinks;
        std::vector<OTERM> drivers;
        std::vector<float> slack, slack_ratio;

        void clear() { sinks.clear(), drivers.clear(), slack.clear(), slack_ratio.clear(); }
    };
    // Bundles the values for one sink, so a single grouping serves all three result tables.
    struct ROW {
        ITERM sink;
        float slack, slack_ratio, magnitude;
    };

    const STATE& m_state;
    PTI_CORNER_DELAYS m_delays;
    std::vector<int32_t> m_arc_ps;       // by node
    std::vector<int64_t> m_distance_ps;  // estimate by Manhattan distance
    std::vector<uint32_t> m_first_fanin; // by node: its first connection
    std::vector<int64_t> m_delay_ps;     // by connection
    std::vector<bool> m_cut;             // by connection
    std::vector<bool> m_launches, m_captures;  // by node
    std::vector<int64_t> m_arrival_ps;   // by node
    // Nodes in the order the walk settled them, each once; the required times are computed over it
    // in reverse.
    std::vector<uint32_t> m_order;
    // Working storage of a run, kept between runs so that a run fills memory it has touched before.
    std::vector<uint8_t> m_walk_state;                         // by node
    std::vector<std::pair<uint32_t, uint32_t>> m_walk_stack;  // node, next fanin to look at
    std::vector<int64_t> m_required_ps;                       // by node
    RESULTS m_results;
    std::vector<float> m_magnitude;                           // by settled connection
    std::vector<std::pair<OTERM, uint32_t>> m_by_driver;      // settled connections by driver
    std::vector<ROW> m_rows;
};

}  // namespace

TIMING timing_run(TIMING_ENGINE_BASE& engine, const TIMING_OPTIONS& options) { return engine.run(options); }

namespace KI {
// Both flags are ignored. The caller owns the engine, which keeps referring to the state passed
// in.
std::unique_ptr<TIMING_ENGINE_BASE> create_kormund_engine(const STATE& state, bool, bool) {
    return std::make_unique<KORMUND_ENGINE>(state);
}
}  // namespace KI

}  // namespace FIT
