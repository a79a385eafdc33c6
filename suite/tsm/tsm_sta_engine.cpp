// The analysis of one update: clock arrival, register seeds, the level walks of every corner and
// path type, and the edge slacks written back to the netlist.
#include "tsm/tsm_sta_engine.h"

#include "tsm/tsm_sta_parallel.h"
#include "tsm/tsm_sta_walk.h"

#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <numeric>

namespace {

constexpr int64_t MAX_LAUNCH_EDGES = 1000;  // launch edges examined per clock pair

int32_t dmax(const std::vector<TDB_4_DELAYS>& delays, int32_t edge) { return sta_edge_delay(delays, edge, true); }
int32_t dmin(const std::vector<TDB_4_DELAYS>& delays, int32_t edge) { return sta_edge_delay(delays, edge, false); }

// Asks for the record of an edge that a write will reach soon.
void prefetch_edge(const TDB_NETLIST& netlist, int32_t id) {
    using PAGES = KTL_PAGED_STORAGE<TDB_EDGE>;
    const size_t page = static_cast<uint32_t>(id) >> PAGES::PAGE_BITS;
    if (page < netlist.m_edges.pages.size() && netlist.m_edges.pages[page])
        sta_prefetch(&netlist.m_edges.pages[page][static_cast<uint32_t>(id) & (PAGES::PAGE_SIZE - 1)]);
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

std::shared_ptr<const STA_RESULTS> STA_RESULTS::analyse(const TDB_NETLIST& netlist, std::vector<STA_CLOCK> clocks,
                                                        const std::vector<STA_CORNER_REQUEST>& requests,
                                                        std::shared_ptr<const STA_GRAPH> earlier) {
    auto results = std::make_shared<STA_RESULTS>();
    results->m_netlist = &netlist;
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
    results->analyse_corners();
    return results;
}

STA_RESULTS::~STA_RESULTS() {
    if (m_graph) m_graph->arrays.give(std::move(m_corners));
}

void STA_RESULTS::relations() {
    const size_t k = m_clocks.size();
    m_setup_relation.assign(k * k, 0);
    m_hold_relation.assign(k * k, 0);
    for (const STA_CLOCK& launch : m_clocks) {
        for (const STA_CLOCK& latch : m_clocks) {
            const int64_t pl = launch.period_ps, pc = latch.period_ps;
            const int64_t launches = std::min(std::lcm(pl, pc) / pl, MAX_LAUNCH_EDGES);
            int64_t setup = INT64_MAX, hold = INT64_MIN;
            for (int64_t i = 0; i < launches; ++i) {
                const int64_t t = i * pl;
                const int64_t capture = (t / pc + 1) * pc;  // the first latch edge after the launch
                setup = std::min(setup, capture - t);
                hold = std::max(hold, std::max(capture - pc - t, capture - (t + pl)));
            }
            m_setup_relation[pair(launch.id, latch.id)] = static_cast<int32_t>(setup);
            m_hold_relation[pair(launch.id, latch.id)] = static_cast<int32_t>(hold);
        }
    }
}

const std::vector<TDB_4_DELAYS>& STA_RESULTS::delays_of(const STA_CORNER_RESULT& corner) const {
    const std::vector<TDB_4_DELAYS>* table = m_netlist->edge_delay_table(corner.corner);
    return table ? *table : m_no_delays;
}

// One task per corner resets its arrays, finds clock arrival and seeds the registers while the
// delays are gathered beside it (the thread waiting there takes no other corner's work), then
// runs four tasks, the forward and the backward walk of each path type, without waiting for the
// other corners. A path type's walks read and write only its arrays, and each other's only at
// levels both are done with. A worker that runs both walks of a path type takes the forward walk
// first, so that the backward walk works out the slacks with the requirements.
void STA_RESULTS::analyse_corners() {
    tbb::parallel_for(size_t(0), m_corners.size(), [&](size_t c) {
        STA_CORNER_RESULT& result = m_corners[c];
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_invoke(
                [&] {
                    reset_arrays(result);
                    propagate_clocks(result, delays_of(result));
                    seed_registers(result, delays_of(result));
                },
                [&] { gather_delays(result, true); }, [&] { gather_delays(result, false); });
        });
        STA_PATH_WALKS walks[] = {{*m_graph, m_clocks.size(), true, result.setup},
                                  {*m_graph, m_clocks.size(), false, result.hold}};
        tbb::parallel_for(size_t(0), 2 * std::size(walks), [&](size_t task) {
            STA_PATH_WALKS& walk = walks[task / 2];
            if (task % 2 == 0) {
                walk.forward();
            } else {
                walk.backward();
            }
        }, tbb::simple_partitioner());
    }, tbb::simple_partitioner());
}

// The walks set the cells of the levelled nodes as they reach them; every other cell starts with
// no arrival, no requirement and no clock. Resizing is a no-op for arrays reused on the same graph.
void STA_RESULTS::reset_arrays(STA_CORNER_RESULT& result) const {
    const size_t nodes = m_graph->role.size(), cells = nodes * m_clocks.size();
    const size_t levelled = cell(static_cast<int32_t>(m_graph->level_offsets.back()), 0);
    auto reset_unlevelled = [&]<class T>(STA_ARRAY<T>& array, T value) {
        array.resize(cells);
        sta_fill(array, levelled, cells, value);
    };
    for (STA_PATH_RESULT* path : {&result.setup, &result.hold}) {
        reset_unlevelled(path->arrival, STA_NONE);
        reset_unlevelled(path->required, STA_NONE);
        reset_unlevelled(path->latch, int16_t(-1));
        path->edge_slack.resize(m_graph->out_edge.size());
    }
    auto reset_all = [](STA_ARRAY<int32_t>& array, size_t size, int32_t value) {
        array.resize(size);
        sta_fill(array, 0, size, value);
    };
    reset_all(result.clock_max, nodes, STA_NONE);
    reset_all(result.clock_min, nodes, STA_NONE);
    reset_all(result.borrow, m_graph->registers.size(), 0);
}

// The walks read the delays in their own order: fan-in order forward, fan-out order backward.
void STA_RESULTS::gather_delays(STA_CORNER_RESULT& result, bool fan_in) const {
    const std::vector<TDB_4_DELAYS>& delays = delays_of(result);
    const std::vector<int32_t>& edges = fan_in ? m_graph->in_edge : m_graph->out_edge;
    STA_ARRAY<int32_t>& longest = fan_in ? result.setup.in_delay : result.setup.out_delay;
    STA_ARRAY<int32_t>& shortest = fan_in ? result.hold.in_delay : result.hold.out_delay;
    longest.resize(edges.size());
    shortest.resize(edges.size());
    sta_for_range(0, edges.size(), [&](size_t f) {
        const auto ahead = static_cast<size_t>(f + STA_PREFETCH_DISTANCE < edges.size() ? edges[f + STA_PREFETCH_DISTANCE] : 0);
        if (ahead < delays.size()) sta_prefetch(&delays[ahead]);
        longest[f] = dmax(delays, edges[f]);
        shortest[f] = dmin(delays, edges[f]);
    }, STA_FILL_GRAIN);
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
                sta_prefetch(&g.clock_in_offsets[ahead]);
                sta_prefetch(&result.clock_max[ahead]);
                sta_prefetch(&result.clock_min[ahead]);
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

void STA_RESULTS::seed_registers(STA_CORNER_RESULT& result, const std::vector<TDB_4_DELAYS>& delays) const {
    const size_t registers = m_graph->registers.size();
    const TDB_BORROW_DB* borrow_db = m_netlist->get_corner_manager()->get_current_borrow_db(result.corner);
    const int clocks = static_cast<int>(m_clocks.size());
    sta_for_range(0, registers, [&](size_t r) {
        const int32_t node = m_graph->registers[r];
        const int32_t pin = m_graph->reg_clock_pin[r];
        if (pin < 0 || result.clock_max[static_cast<size_t>(pin)] == STA_NONE) return;
        const int latch = m_graph->node_clock[static_cast<size_t>(pin)];
        const int32_t edge = m_graph->reg_clock_edge[r];
        const int32_t late = result.clock_max[static_cast<size_t>(pin)] + dmax(delays, edge);
        const int32_t early = result.clock_min[static_cast<size_t>(pin)] + dmin(delays, edge);
        const TDB_NODE* reg = m_netlist->get_node(node);
        const bool borrows = (reg->get_flags() & TDB_NODE_TIME_BORROWING) != 0;
        const int32_t borrow = borrows && borrow_db ? borrow_db->get_borrow(node)[0] : 0;
        result.borrow[r] = borrow;
        const std::array<int, TDB_MICRO_DELAY_KINDS>* micro = m_netlist->get_micro_delays(node, result.corner);
        const int32_t tco = micro ? (*micro)[TDB_MICRO_TCO] : 0;
        const int32_t tsu = micro ? (*micro)[TDB_MICRO_TSU] : 0;
        const int32_t th = micro ? (*micro)[TDB_MICRO_TH] : 0;
        result.setup.arrival[node_cell(node, latch)] = late + tco + borrow;
        result.hold.arrival[node_cell(node, latch)] = early + tco;
        for (int launch = 0; launch < clocks; ++launch) {
            const size_t here = node_cell(node, launch);
            result.setup.required[here] = early + setup_relation(launch, latch) - tsu + borrow;
            result.hold.required[here] = late + hold_relation(launch, latch) + th;
            result.setup.latch[here] = static_cast<int16_t>(latch);
            result.hold.latch[here] = static_cast<int16_t>(latch);
        }
    });
}

// Timed edges go in fan-out order, in which the walks left their slacks.
void STA_RESULTS::store_edge_slacks(TDB_NETLIST& netlist) const {
    const std::vector<int32_t>& edges = m_graph->out_edge;
    sta_for_range(0, edges.size(), [&](size_t f) {
        int32_t worst = INT_MAX;
        for (const STA_CORNER_RESULT& corner : m_corners) {
            if (corner.long_path) worst = std::min(worst, corner.setup.edge_slack[f]);
            if (corner.short_path) worst = std::min(worst, corner.hold.edge_slack[f]);
        }
        if (f + STA_PREFETCH_DISTANCE < edges.size()) prefetch_edge(netlist, edges[f + STA_PREFETCH_DISTANCE]);
        netlist.get_edge(edges[f])->set_slack(worst);
    }, STA_GRAIN);
    for (const int32_t id : m_graph->untimed_edges) netlist.get_edge(id)->set_slack(INT_MAX);
}
