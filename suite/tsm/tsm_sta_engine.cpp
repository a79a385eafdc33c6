// The analysis of one update: clock arrival, register seeds, the level walks of every corner and
// path type, and the edge slacks written back to the netlist.
#include "tsm/tsm_sta_engine.h"

#include "tsm/tsm_sta_parallel.h"
#include "tsm/tsm_sta_turns.h"
#include "tsm/tsm_sta_walk.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>

namespace {

constexpr size_t TURN_EDGES = 16384;        // edges a walk takes on in one turn
constexpr size_t STORE_EDGES = 4096;        // edge ids whose slacks go into the netlist per job

int32_t dmax(const std::vector<TDB_4_DELAYS>& delays, int32_t edge) { return sta_edge_delay(delays, edge, true); }
int32_t dmin(const std::vector<TDB_4_DELAYS>& delays, int32_t edge) { return sta_edge_delay(delays, edge, false); }

// The passes by edge id read and write the corner's edge cells at the edges' fan-in positions,
// which rise in as many runs as there are levels: asks for the cells of the edge id `ahead`.
void prefetch_edge_cells(const STA_GRAPH& graph, const STA_CORNER_RESULT& corner, size_t ahead) {
    if (ahead >= graph.in_position.size() || graph.in_position[ahead] == STA_NO_POSITION) return;
    prefetch_line(corner.setup.edges.data() + graph.in_position[ahead]);
    prefetch_line(corner.hold.edges.data() + graph.in_position[ahead]);
}

}  // namespace

STA_CORNER_RESULT STA_ARRAY_POOL::take() {
    std::lock_guard lock(m_mutex);
    if (m_spare.empty()) return {};
    STA_CORNER_RESULT spare = std::move(m_spare.back());
    m_spare.pop_back();
    return spare;
}

void STA_ARRAY_POOL::give(std::vector<STA_CORNER_RESULT>&& corners) {
    std::lock_guard lock(m_mutex);
    for (STA_CORNER_RESULT& corner : corners) m_spare.push_back(std::move(corner));
    corners.clear();
}

// ---- Analysis -------------------------------------------------------------------------------------------

std::shared_ptr<const STA_RESULTS> STA_RESULTS::analyse(TDB_NETLIST& netlist, std::vector<STA_CLOCK> clocks,
                                                        const std::vector<STA_CORNER_REQUEST>& requests,
                                                        std::shared_ptr<const STA_GRAPH> earlier,
                                                        std::vector<STA_PORT_DELAY> ports) {
    auto results = std::make_shared<STA_RESULTS>();
    results->m_ports = std::move(ports);
    results->m_netlist = &netlist;
    results->m_netlist_serial = netlist.get_serial();
    results->m_clocks = std::move(clocks);
    results->m_graph = earlier && earlier->is_for(netlist, results->m_clocks) ? std::move(earlier)
                                                                              : STA_GRAPH::build(netlist, results->m_clocks);
    results->relations();
    for (const STA_CORNER_REQUEST& request : requests) {
        STA_CORNER_RESULT corner = results->m_graph->arrays.take();
        corner.corner = request.corner;
        corner.model = request.corner->get_model();
        corner.long_path = request.long_path;
        corner.short_path = request.short_path;
        results->m_corners.push_back(std::move(corner));
    }
    results->analyse_corners(netlist);
    return results;
}

STA_RESULTS::~STA_RESULTS() {
    if (m_graph) m_graph->arrays.give(std::move(m_corners));
}

STA_RELATIONS sta_clock_relations(int32_t launch_period, int32_t latch_period) {
    const int64_t pl = launch_period, pc = latch_period;
    // Every edge of the slower clock is in exactly one pair: a slower launch edge's data is caught
    // by the next latch edge, a slower latch edge catches the last launch edge before it.
    const bool by_launch = pl >= pc;
    const int64_t pairs = std::min(std::lcm(pl, pc) / std::max(pl, pc), STA_MAX_RELATION_PAIRS);
    int64_t setup = INT64_MAX, hold = INT64_MIN;
    for (int64_t i = 0; i < pairs; ++i) {
        const int64_t latch = by_launch ? (i * pl / pc + 1) * pc : (i + 1) * pc;
        const int64_t launch = by_launch ? i * pl : (latch - 1) / pl * pl;
        setup = std::min(setup, latch - launch);
        hold = std::max({hold, latch - pc - launch, latch - (launch + pl)});
    }
    return {static_cast<int32_t>(setup), static_cast<int32_t>(hold)};
}

void STA_RESULTS::relations() {
    const size_t k = m_clocks.size();
    m_setup_relation.assign(k * k, 0);
    m_hold_relation.assign(k * k, 0);
    for (const STA_CLOCK& launch : m_clocks) {
        for (const STA_CLOCK& latch : m_clocks) {
            const STA_RELATIONS r = sta_clock_relations(launch.period_ps, latch.period_ps);
            m_setup_relation[pair(launch.id, latch.id)] = r.setup;
            m_hold_relation[pair(launch.id, latch.id)] = r.hold;
        }
    }
}

const std::vector<TDB_4_DELAYS>& STA_RESULTS::delays_of(const STA_CORNER_RESULT& corner) const {
    const std::vector<TDB_4_DELAYS>* table = m_netlist->edge_delay_table(corner.corner);
    return table ? *table : m_no_delays;
}

namespace {

// The walks of one corner and the countdowns that start its steps.
struct CORNER_TASKS {
    CORNER_TASKS(const STA_GRAPH& graph, size_t clocks, STA_CORNER_RESULT& result)
        : setup(graph, clocks, true, result.setup), hold(graph, clocks, false, result.hold) {}
    STA_PATH_WALKS setup, hold;
    std::optional<STA_COUNTDOWN> clock_cells_reset, seeds_due, walks_due;
};

}  // namespace

// Every step of every corner is a job of one STA_TURNS, added by the last step it needs, so that
// no worker waits while there is work. A corner's flat passes (resets, delay gathers, register
// seeds, the slacks out of the unlevelled nodes) run in chunks; clock arrival follows the reset of
// the clock cells; the seeds follow clock arrival and the reset of the walks' cells; the forward
// and backward walks of the two path types follow the seeds and the delay gather, and the walks
// share the workers by turns of TURN_EDGES edges. A path type's walks read and write only its
// arrays, and each other's only at levels both are done with. Once every path type has every edge
// slack (its forward walk is complete and so are the slacks out of each chunk of unlevelled nodes,
// which follow its backward walk), the netlist takes them in jobs by edge id.
void STA_RESULTS::analyse_corners(TDB_NETLIST& netlist) {
    const STA_GRAPH& g = *m_graph;
    const size_t nodes = g.role.size(), registers = g.registers.size(), edge_ids = g.in_position.size();
    const size_t levelled = g.level_offsets.back();
    const size_t walk_cells = nodes * m_clocks.size(), levelled_cells = cell(static_cast<int32_t>(levelled), 0);
    const size_t seed_chunks = sta_chunks(0, registers, STA_GRAIN), gather_chunks = sta_chunks(0, edge_ids, STA_FILL_GRAIN);
    const size_t unlevelled_chunks = sta_chunks(levelled, nodes, STA_GRAIN);
    std::deque<CORNER_TASKS> corners;
    STA_TURNS turns;
    auto store = [this, &netlist](size_t begin, size_t end) { store_edge_slacks(netlist, begin, end); };
    STA_COUNTDOWN slacks_due(2 * m_corners.size() * (1 + unlevelled_chunks),
                             [&] { sta_add_chunks(turns, 0, edge_ids, STORE_EDGES, store); });
    auto unlevelled_slacks = [&](STA_PATH_WALKS* walk) {
        return [&, walk](size_t begin, size_t end) {
            walk->store_unlevelled_slacks(begin, end);
            slacks_due.done();
        };
    };

    std::vector<const TDB_CORNER*> analysed;
    for (const STA_CORNER_RESULT& result : m_corners) analysed.push_back(result.corner);
    netlist.begin_corner_slacks(analysed);
    sta_add_chunks(turns, 0, g.untimed_edges.size(), STA_FILL_GRAIN, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) netlist.get_edge(g.untimed_edges[i])->set_slack(INT_MAX);
    });
    if (m_corners.empty()) sta_add_chunks(turns, 0, edge_ids, STORE_EDGES, store);
    for (STA_CORNER_RESULT& result : m_corners) {
        size_arrays(result);
        const std::vector<TDB_4_DELAYS>& delays = delays_of(result);
        CORNER_TASKS& t = corners.emplace_back(g, m_clocks.size(), result);
        t.walks_due.emplace(seed_chunks + gather_chunks, [&] {
            for (STA_PATH_WALKS* walk : {&t.setup, &t.hold}) {
                turns.add([&, walk] {
                    if (walk->forward(TURN_EDGES)) return true;
                    slacks_due.done();
                    return false;
                });
            }
            for (STA_PATH_WALKS* walk : {&t.setup, &t.hold}) {
                turns.add([&, walk] {
                    if (walk->backward(TURN_EDGES)) return true;
                    sta_add_chunks(turns, levelled, nodes, STA_GRAIN, unlevelled_slacks(walk));
                    return false;
                });
            }
        });
        const size_t walk_cell_chunks = sta_chunks(levelled_cells, walk_cells, STA_FILL_GRAIN);
        t.seeds_due.emplace(walk_cell_chunks + 1, [this, &turns, &t, &result, &delays, registers] {
            seed_ports(result);
            sta_add_chunks(turns, 0, registers, STA_GRAIN, [this, &t, &result, &delays](size_t begin, size_t end) {
                seed_registers(result, delays, begin, end);
                t.walks_due->done();
            });
        });
        t.clock_cells_reset.emplace(sta_chunks(0, nodes, STA_FILL_GRAIN), [this, &t, &result, &delays] {
            propagate_clocks(result, delays);
            t.seeds_due->done();
        });
        sta_add_chunks(turns, 0, nodes, STA_FILL_GRAIN, [this, &t, &result](size_t begin, size_t end) {
            reset_clock_cells(result, begin, end);
            t.clock_cells_reset->done();
        });
        sta_add_chunks(turns, levelled_cells, walk_cells, STA_FILL_GRAIN, [this, &t, &result](size_t begin, size_t end) {
            reset_walk_cells(result, begin, end);
            t.seeds_due->done();
        });
        sta_add_chunks(turns, 0, edge_ids, STA_FILL_GRAIN, [this, &t, &result, &delays](size_t begin, size_t end) {
            gather_delays(result, delays, begin, end);
            t.walks_due->done();
        });
    }
    turns.wait();
}

// Sizes the arrays of a corner; a no-op for arrays reused on the same graph.
void STA_RESULTS::size_arrays(STA_CORNER_RESULT& result) const {
    const size_t nodes = m_graph->role.size(), cells = nodes * m_clocks.size(), edges = m_graph->out_edge.size();
    for (STA_PATH_RESULT* path : {&result.setup, &result.hold}) {
        path->arrival.resize(cells);
        path->required.resize(cells);
        path->edges.resize(edges);
    }
    result.clock_max.resize(nodes);
    result.clock_min.resize(nodes);
    result.borrow.resize(m_graph->registers.size());
}

// Clock arrival starts from no arrival at every node in [begin, end).
void STA_RESULTS::reset_clock_cells(STA_CORNER_RESULT& result, size_t begin, size_t end) const {
    std::fill(result.clock_max.data() + begin, result.clock_max.data() + end, STA_NONE);
    std::fill(result.clock_min.data() + begin, result.clock_min.data() + end, STA_NONE);
}

// The walks set the cells of the levelled nodes as they reach them; the other cells, [begin, end)
// here, start with no arrival, no requirement and no clock.
void STA_RESULTS::reset_walk_cells(STA_CORNER_RESULT& result, size_t begin, size_t end) const {
    for (STA_PATH_RESULT* path : {&result.setup, &result.hold}) {
        std::fill(path->arrival.data() + begin, path->arrival.data() + end, STA_NONE);
        std::fill(path->required.data() + begin, path->required.data() + end, STA_REQUIREMENT{});
    }
}

// Gathers the delays of the timed edges of ids [begin, end) into their fan-in positions, where the
// walks read them; the corner's delay table is read front to back.
void STA_RESULTS::gather_delays(STA_CORNER_RESULT& result, const std::vector<TDB_4_DELAYS>& delays, size_t begin,
                                size_t end) const {
    const std::vector<uint32_t>& position = m_graph->in_position;
    for (size_t id = begin; id < end; ++id) {
        prefetch_edge_cells(*m_graph, result, id + STA_PREFETCH_DISTANCE);
        const uint32_t f = position[id];
        if (f == STA_NO_POSITION) continue;
        result.setup.edges[f].delay = dmax(delays, static_cast<int32_t>(id));
        result.hold.edges[f].delay = dmin(delays, static_cast<int32_t>(id));
    }
}

void STA_RESULTS::propagate_clocks(STA_CORNER_RESULT& result, const std::vector<TDB_4_DELAYS>& delays) const {
    for (const STA_CLOCK& clock : m_clocks) {
        if (clock.source_node < 0 || m_graph->node_clock[static_cast<size_t>(clock.source_node)] != clock.id) continue;
        result.clock_max[static_cast<size_t>(clock.source_node)] = 0;
        result.clock_min[static_cast<size_t>(clock.source_node)] = 0;
    }
    if (m_graph->clock_level_offsets.empty()) {
        relax_clocks(result, delays);
        return;
    }
    // Level 0 holds the sources; every later node takes the latest and earliest of its inputs.
    const STA_GRAPH& g = *m_graph;
    for (size_t level = 1; level + 1 < g.clock_level_offsets.size(); ++level) {
        sta_for_range(g.clock_level_offsets[level], g.clock_level_offsets[level + 1], [&](size_t i) {
            if (i + STA_PREFETCH_DISTANCE < g.clock_order.size()) {
                const auto ahead = static_cast<size_t>(g.clock_order[i + STA_PREFETCH_DISTANCE]);
                prefetch_line(&g.clock_in_offsets[ahead]);
                prefetch_line(&result.clock_max[ahead]);
                prefetch_line(&result.clock_min[ahead]);
            }
            const auto v = static_cast<size_t>(g.clock_order[i]);
            int32_t late = STA_NONE, early = STA_NONE;
            for (uint32_t f = g.clock_in_offsets[v]; f < g.clock_in_offsets[v + 1]; ++f) {
                const auto u = static_cast<size_t>(g.clock_in_src[f]);
                if (result.clock_max[u] == STA_NONE) continue;
                const int32_t edge = g.clock_in_edge[f];
                late = std::max(late, result.clock_max[u] + dmax(delays, edge));
                early = early == STA_NONE ? result.clock_min[u] + dmin(delays, edge)
                                          : std::min(early, result.clock_min[u] + dmin(delays, edge));
            }
            result.clock_max[v] = late;
            result.clock_min[v] = early;
        });
    }
}

// Relaxes along the network in discovery order until nothing changes, within a bounded number
// of passes (a looping network stops there).
void STA_RESULTS::relax_clocks(STA_CORNER_RESULT& result, const std::vector<TDB_4_DELAYS>& delays) const {
    for (int pass = 0; pass < STA_MAX_CLOCK_PASSES; ++pass) {
        bool changed = false;
        for (const STA_GRAPH::CLOCK_EDGE& e : m_graph->clock_edges) {
            const auto u = static_cast<size_t>(e.src), v = static_cast<size_t>(e.dst);
            if (result.clock_max[u] == STA_NONE) continue;
            const int32_t late = result.clock_max[u] + dmax(delays, e.edge);
            const int32_t early = result.clock_min[u] + dmin(delays, e.edge);
            if (result.clock_max[v] == STA_NONE || late > result.clock_max[v]) {
                result.clock_max[v] = late;
                changed = true;
            }
            if (result.clock_min[v] == STA_NONE || early < result.clock_min[v]) {
                result.clock_min[v] = early;
                changed = true;
            }
        }
        if (!changed) break;
    }
}

// Asks for the clock arrival at register r's clock pin and the delay of its clock edge, both read
// at random by the seeds; r may be past the last register.
void STA_RESULTS::prefetch_register_clock(const STA_CORNER_RESULT& result, const std::vector<TDB_4_DELAYS>& delays,
                                          size_t r) const {
    if (r >= m_graph->registers.size()) return;
    const int32_t pin = m_graph->reg_clock_pin[r], edge = m_graph->reg_clock_edge[r];
    if (pin >= 0) {
        prefetch_line(&result.clock_max[static_cast<size_t>(pin)]);
        prefetch_line(&result.clock_min[static_cast<size_t>(pin)]);
    }
    if (static_cast<size_t>(edge) < delays.size()) prefetch_line(&delays[static_cast<size_t>(edge)]);
}

// Seeds registers [begin, end): their launch, the capture requirements at their data inputs and
// their borrow.
void STA_RESULTS::seed_registers(STA_CORNER_RESULT& result, const std::vector<TDB_4_DELAYS>& delays, size_t begin,
                                 size_t end) const {
    const TDB_BORROW_DB* borrow_db = m_netlist->get_corner_manager()->get_current_borrow_db(result.corner);
    const int clocks = static_cast<int>(m_clocks.size());
    for (size_t r = begin; r < end; ++r) {
        prefetch_register_clock(result, delays, r + STA_PREFETCH_DISTANCE);
        const int32_t node = m_graph->registers[r];
        const int32_t pin = m_graph->reg_clock_pin[r];
        result.borrow[r] = 0;
        if (pin < 0 || result.clock_max[static_cast<size_t>(pin)] == STA_NONE) continue;
        const int latch = m_graph->node_clock[static_cast<size_t>(pin)];
        const int32_t edge = m_graph->reg_clock_edge[r];
        const int32_t late = result.clock_max[static_cast<size_t>(pin)] + dmax(delays, edge);
        const int32_t early = result.clock_min[static_cast<size_t>(pin)] + dmin(delays, edge);
        const int32_t borrow = m_graph->reg_borrows[r] && borrow_db ? borrow_db->get_borrow(node)[0] : 0;
        result.borrow[r] = borrow;
        const std::array<int, TDB_MICRO_DELAY_KINDS>* micro = m_netlist->get_micro_delays(node, result.corner);
        const int32_t tco = micro ? (*micro)[TDB_MICRO_TCO] : 0;
        const int32_t tsu = micro ? (*micro)[TDB_MICRO_TSU] : 0;
        const int32_t th = micro ? (*micro)[TDB_MICRO_TH] : 0;
        result.setup.arrival[node_cell(node, latch)] = late + tco + borrow;
        result.hold.arrival[node_cell(node, latch)] = early + tco;
        const int32_t data_pin = m_graph->reg_data_pin[r];
        if (data_pin < 0) continue;
        for (int launch = 0; launch < clocks; ++launch) {
            const size_t here = node_cell(data_pin, launch);
            result.setup.required[here] = {early + setup_relation(launch, latch) - tsu + borrow, latch};
            result.hold.required[here] = {late + hold_relation(launch, latch) + th, latch};
        }
    }
}

// Seeds the ports with I/O delays: input ports' launch, output ports' requirements. A port timed
// against several clocks keeps, per launch clock, the tightest requirement.
void STA_RESULTS::seed_ports(STA_CORNER_RESULT& result) const {
    const int clocks = static_cast<int>(m_clocks.size());
    for (const STA_PORT_DELAY& port : m_ports) {
        if (port.input) {
            if (port.max_ps != STA_NONE) result.setup.arrival[node_cell(port.node, port.clock)] = port.max_ps;
            if (port.min_ps != STA_NONE) result.hold.arrival[node_cell(port.node, port.clock)] = port.min_ps;
            continue;
        }
        for (int launch = 0; launch < clocks; ++launch) {
            const size_t here = node_cell(port.node, launch);
            if (port.max_ps != STA_NONE) {
                const int32_t required = setup_relation(launch, port.clock) - port.max_ps;
                STA_REQUIREMENT& kept = result.setup.required[here];
                if (kept.time == STA_NONE || required < kept.time) kept = {required, port.clock};
            }
            if (port.min_ps != STA_NONE) {
                const int32_t required = hold_relation(launch, port.clock) + port.min_ps;
                STA_REQUIREMENT& kept = result.hold.required[here];
                if (kept.time == STA_NONE || required > kept.time) kept = {required, port.clock};
            }
        }
    }
}

// The timed edges of ids [begin, end): each corner's worst over its path types, and the worst of
// all on the edge. The netlist's edge records and slack lines are written front to back.
void STA_RESULTS::store_edge_slacks(TDB_NETLIST& netlist, size_t begin, size_t end) const {
    const std::vector<uint32_t>& position = m_graph->in_position;
    for (size_t id = begin; id < end; ++id) {
        for (const STA_CORNER_RESULT& corner : m_corners) prefetch_edge_cells(*m_graph, corner, id + STA_PREFETCH_DISTANCE);
        const uint32_t f = position[id];
        if (f == STA_NO_POSITION) continue;
        const auto edge = static_cast<int32_t>(id);
        int32_t worst = INT_MAX;
        for (const STA_CORNER_RESULT& corner : m_corners) {
            int32_t in_corner = INT_MAX;
            if (corner.long_path) in_corner = std::min(in_corner, corner.setup.edges[f].slack);
            if (corner.short_path) in_corner = std::min(in_corner, corner.hold.edges[f].slack);
            netlist.set_edge_slack(edge, corner.corner, in_corner);
            worst = std::min(worst, in_corner);
        }
        netlist.get_edge(edge)->set_slack(worst);
    }
}
