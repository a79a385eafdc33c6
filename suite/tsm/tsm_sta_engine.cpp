#include "tsm/tsm_sta_engine.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <numeric>

namespace {

constexpr size_t GRAIN = 512;
constexpr size_t FILL_GRAIN = size_t(1) << 16;  // elements per task when resetting arrays
constexpr int64_t MAX_LAUNCH_EDGES = 1000;  // launch edges examined per clock pair
constexpr int MAX_CLOCK_PASSES = 64;

int32_t dmax(const std::vector<TDB_4_DELAYS>& delays, int32_t edge) {
    if (static_cast<size_t>(edge) >= delays.size()) return 0;
    const TDB_4_DELAYS& d = delays[static_cast<size_t>(edge)];
    return std::max(d[0], d[1]);
}

int32_t dmin(const std::vector<TDB_4_DELAYS>& delays, int32_t edge) {
    if (static_cast<size_t>(edge) >= delays.size()) return 0;
    const TDB_4_DELAYS& d = delays[static_cast<size_t>(edge)];
    return std::min(d[2], d[3]);
}

struct ARC {
    int32_t src, dst, edge;
};

// Compressed adjacency: the arcs of node n are [offsets[n], offsets[n + 1]), in the order given.
struct ADJACENCY {
    std::vector<uint32_t> offsets;
    std::vector<int32_t> other, edge;
};

ADJACENCY adjacency(size_t nodes, const std::vector<ARC>& arcs, int32_t ARC::*from, int32_t ARC::*to) {
    ADJACENCY a;
    a.offsets.assign(nodes + 1, 0);
    for (const ARC& arc : arcs) ++a.offsets[static_cast<size_t>(arc.*from) + 1];
    std::partial_sum(a.offsets.begin(), a.offsets.end(), a.offsets.begin());
    a.other.resize(arcs.size());
    a.edge.resize(arcs.size());
    std::vector<uint32_t> fill(a.offsets.begin(), a.offsets.end() - 1);
    for (const ARC& arc : arcs) {
        const uint32_t i = fill[static_cast<size_t>(arc.*from)]++;
        a.other[i] = arc.*to;
        a.edge[i] = arc.edge;
    }
    return a;
}

// Orders the nodes `member` admits by levels: a member comes after every member feeding it.
// Fills the order and the ranges of the levels in it; members on a loop are left out.
template <class MEMBER>
void levels(const std::vector<ARC>& arcs, const ADJACENCY& fanout, const MEMBER& member, std::vector<int32_t>& order,
            std::vector<uint32_t>& level_offsets) {
    const size_t nodes = fanout.offsets.size() - 1;
    std::vector<uint32_t> pending(nodes, 0);
    for (const ARC& arc : arcs)
        if (member(static_cast<size_t>(arc.src))) ++pending[static_cast<size_t>(arc.dst)];
    for (size_t n = 0; n < nodes; ++n)
        if (member(n) && pending[n] == 0) order.push_back(static_cast<int32_t>(n));
    for (size_t level_begin = 0; level_begin < order.size();) {
        const size_t level_end = order.size();
        level_offsets.push_back(static_cast<uint32_t>(level_begin));
        for (size_t i = level_begin; i < level_end; ++i) {
            const auto u = static_cast<size_t>(order[i]);
            for (uint32_t o = fanout.offsets[u]; o < fanout.offsets[u + 1]; ++o) {
                const auto v = static_cast<size_t>(fanout.other[o]);
                if (member(v) && --pending[v] == 0) order.push_back(fanout.other[o]);
            }
        }
        level_begin = level_end;
    }
    level_offsets.push_back(static_cast<uint32_t>(order.size()));
}

// Runs body(i) for i in [begin, end): serially when the range is small, else in chunks of at
// least GRAIN on the workers.
template <class Body>
void for_range(size_t begin, size_t end, const Body& body) {
    if (end - begin <= GRAIN) {
        for (size_t i = begin; i < end; ++i) body(i);
        return;
    }
    tbb::parallel_for(tbb::blocked_range<size_t>(begin, end, GRAIN), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) body(i);
    });
}

// Sets [begin, end) to value on the workers, so that a big reset does not run on one core.
template <class T>
void fill(std::vector<T>& array, size_t begin, size_t end, T value) {
    tbb::parallel_for(tbb::blocked_range<size_t>(begin, end, FILL_GRAIN), [&](const tbb::blocked_range<size_t>& r) {
        std::fill(array.begin() + static_cast<ptrdiff_t>(r.begin()), array.begin() + static_cast<ptrdiff_t>(r.end()), value);
    });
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

int32_t sta_clamp_slack(int64_t slack) {
    return static_cast<int32_t>(std::clamp<int64_t>(slack, -int64_t(INT_MAX) + 1, int64_t(INT_MAX) - 1));
}

// ---- Graph -------------------------------------------------------------------------------------------

std::shared_ptr<const STA_GRAPH> STA_GRAPH::build(const TDB_NETLIST& netlist, const std::vector<STA_CLOCK>& clocks) {
    auto built = std::make_shared<STA_GRAPH>();
    STA_GRAPH& g = *built;
    g.netlist = &netlist;
    g.structure_generation = netlist.get_structure_generation();
    g.clocks = clocks;
    const auto nodes = static_cast<size_t>(netlist.get_node_count());
    const auto edges = static_cast<size_t>(netlist.get_edge_count());
    g.role.assign(nodes, DEAD);
    g.reg_index.assign(nodes, -1);
    for (const TDB_NODE* node : tdb_live_range(netlist.m_nodes)) {
        const auto id = static_cast<size_t>(node->get_id());
        if (node->is_register()) {
            g.role[id] = REGISTER;
            g.reg_index[id] = static_cast<int32_t>(g.registers.size());
            g.registers.push_back(node->get_id());
        } else {
            g.role[id] = (node->get_flags() & TDB_NODE_PORT) ? PORT : COMBINATIONAL;
        }
    }
    g.reg_clock_pin.assign(g.registers.size(), -1);
    g.reg_clock_edge.assign(g.registers.size(), -1);

    // The data edges in id order; the clock edges name each register's clock input.
    std::vector<ARC> arcs;
    for (const TDB_EDGE* edge : tdb_live_range(netlist.m_edges)) {
        const int32_t src = edge->get_src_node()->get_id(), dst = edge->get_dst_node()->get_id();
        if (!edge->is_excluded() && !edge->is_clock_edge()) {
            arcs.push_back({src, dst, edge->get_id()});
            continue;
        }
        g.untimed_edges.push_back(edge->get_id());
        if (edge->is_excluded()) continue;
        const int32_t r = g.reg_index[static_cast<size_t>(dst)];
        if (r >= 0) {
            g.reg_clock_pin[static_cast<size_t>(r)] = src;
            g.reg_clock_edge[static_cast<size_t>(r)] = edge->get_id();
        }
    }

    // Levels of the combinational nodes: a node comes after every combinational node feeding it.
    // They take the first dense indices, level by level; the other nodes follow in id order.
    const ADJACENCY fanout = adjacency(nodes, arcs, &ARC::src, &ARC::dst);
    std::vector<int32_t> order;
    levels(arcs, fanout, [&](size_t n) { return g.role[n] == COMBINATIONAL; }, order, g.level_offsets);
    g.dense.assign(nodes, -1);
    for (size_t i = 0; i < order.size(); ++i) g.dense[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
    int32_t next_dense = static_cast<int32_t>(order.size());
    for (int32_t& d : g.dense)
        if (d < 0) d = next_dense++;

    // The adjacency by dense index; each node keeps its edges in id order.
    for (ARC& arc : arcs) {
        arc.src = g.dense[static_cast<size_t>(arc.src)];
        arc.dst = g.dense[static_cast<size_t>(arc.dst)];
    }
    ADJACENCY in = adjacency(nodes, arcs, &ARC::dst, &ARC::src);
    ADJACENCY out = adjacency(nodes, arcs, &ARC::src, &ARC::dst);
    g.in_offsets = std::move(in.offsets);
    g.in_src = std::move(in.other);
    g.in_edge = std::move(in.edge);
    g.out_offsets = std::move(out.offsets);
    g.out_dst = std::move(out.other);
    g.out_edge = std::move(out.edge);

    // The clock network of each clock: clock-net interconnect, the arcs of the atoms it passes
    // and the clock edges into registers, where it ends. A node belongs to the first clock.
    g.edge_in_clock_network.assign(edges, 0);
    g.node_clock.assign(nodes, -1);
    for (const STA_CLOCK& clock : clocks) {
        if (clock.source_node < 0 || g.node_clock[static_cast<size_t>(clock.source_node)] >= 0) continue;
        g.node_clock[static_cast<size_t>(clock.source_node)] = static_cast<int16_t>(clock.id);
        std::vector<int32_t> reached{clock.source_node};
        for (size_t i = 0; i < reached.size(); ++i) {
            const TDB_NODE* u = netlist.get_node(reached[i]);
            const bool source = u->get_id() == clock.source_node;
            if (!source && u->is_keeper()) continue;
            for (auto it = u->begin_fanout(&netlist); it != u->end_fanout(); ++it) {
                const TDB_EDGE* e = *it;
                if (e->is_excluded()) continue;
                const bool clock_net = e->is_ic_edge() && (e->get_flags() & TDB_EDGE_KIND_CLOCK);
                const bool through_atom = e->is_cell_edge() && !source;
                const auto v = static_cast<size_t>(e->get_dst_node()->get_id());
                if ((!clock_net && !through_atom) || (g.node_clock[v] >= 0 && g.node_clock[v] != clock.id)) continue;
                g.edge_in_clock_network[static_cast<size_t>(e->get_id())] = 1;
                g.clock_edges.push_back({u->get_id(), static_cast<int32_t>(v), e->get_id()});
                if (g.node_clock[v] >= 0) continue;
                g.node_clock[v] = static_cast<int16_t>(clock.id);
                reached.push_back(static_cast<int32_t>(v));
            }
        }
    }

    // The clock network by levels, each node with its incoming clock edges, so that clock arrival
    // takes one pass. A looping network or one deeper than the relaxation's passes has no levels.
    std::vector<ARC> clock_arcs;
    clock_arcs.reserve(g.clock_edges.size());
    for (const CLOCK_EDGE& e : g.clock_edges) clock_arcs.push_back({e.src, e.dst, e.edge});
    const size_t network = static_cast<size_t>(std::count_if(g.node_clock.begin(), g.node_clock.end(), [](int16_t c) { return c >= 0; }));
    levels(clock_arcs, adjacency(nodes, clock_arcs, &ARC::src, &ARC::dst),
           [&](size_t n) { return g.node_clock[n] >= 0; }, g.clock_order, g.clock_level_offsets);
    if (g.clock_order.size() != network || g.clock_level_offsets.size() > MAX_CLOCK_PASSES + 2) {
        g.clock_order.clear();
        g.clock_level_offsets.clear();
    }
    ADJACENCY clock_fanin = adjacency(nodes, clock_arcs, &ARC::dst, &ARC::src);
    g.clock_in_offsets = std::move(clock_fanin.offsets);
    g.clock_in_src = std::move(clock_fanin.other);
    g.clock_in_edge = std::move(clock_fanin.edge);
    return built;
}

// ---- Analysis -------------------------------------------------------------------------------------------

std::shared_ptr<const STA_RESULTS> STA_RESULTS::analyse(const TDB_NETLIST& netlist, std::vector<STA_CLOCK> clocks,
                                                        const std::vector<STA_CORNER_REQUEST>& requests, int threads,
                                                        std::shared_ptr<const STA_GRAPH> earlier) {
    auto results = std::make_shared<STA_RESULTS>();
    results->m_netlist = &netlist;
    results->m_clocks = std::move(clocks);
    tbb::task_arena arena(threads > 0 ? threads : tbb::task_arena::automatic);
    arena.execute([&] {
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
    });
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

// The corners are seeded side by side; then every (corner, launch clock) walk forward and
// backward is its own task, as each reads and writes only the cells of its clock.
void STA_RESULTS::analyse_corners() {
    tbb::parallel_for(size_t(0), m_corners.size(), [&](size_t i) {
        STA_CORNER_RESULT& result = m_corners[i];
        prepare_arrays(result);
        propagate_clocks(result, delays_of(result));
        seed_registers(result, delays_of(result));
    });
    const size_t clocks = m_clocks.size(), walks = m_corners.size() * clocks;
    tbb::parallel_for(size_t(0), 2 * walks, [&](size_t task) {
        STA_CORNER_RESULT& result = m_corners[task % walks / clocks];
        const int clock = static_cast<int>(task % clocks);
        if (task < walks) {
            forward(result, clock);
        } else {
            backward(result, clock);
        }
    }, tbb::simple_partitioner());
}

// The walks set the cells of the levelled nodes as they reach them; every other cell starts with
// no arrival, no requirement and no clock.
void STA_RESULTS::prepare_arrays(STA_CORNER_RESULT& result) const {
    const size_t nodes = m_graph->role.size(), cells = nodes * m_clocks.size();
    const auto levelled = static_cast<int32_t>(m_graph->level_offsets.back());
    // Resizing is a no-op for arrays reused on the same graph.
    auto reset_unlevelled = [&]<class T>(std::vector<T>& array, T value) {
        array.resize(cells);
        for (const STA_CLOCK& clock : m_clocks) fill(array, cell(levelled, clock.id), cell(0, clock.id) + nodes, value);
    };
    reset_unlevelled(result.arr_max, STA_NONE);
    reset_unlevelled(result.arr_min, STA_NONE);
    reset_unlevelled(result.req_setup, STA_NONE);
    reset_unlevelled(result.req_hold, STA_NONE);
    reset_unlevelled(result.latch_setup, int16_t(-1));
    reset_unlevelled(result.latch_hold, int16_t(-1));
    auto reset_all = [](std::vector<int32_t>& array, size_t size, int32_t value) {
        array.resize(size);
        fill(array, 0, size, value);
    };
    reset_all(result.clock_max, nodes, STA_NONE);
    reset_all(result.clock_min, nodes, STA_NONE);
    reset_all(result.borrow, m_graph->registers.size(), 0);
    // The walks read the delays in their own order, each clock's walk again.
    const std::vector<TDB_4_DELAYS>& delays = delays_of(result);
    auto gather = [&](std::vector<STA_ARC_DELAY>& gathered, const std::vector<int32_t>& edges) {
        gathered.resize(edges.size());
        tbb::parallel_for(tbb::blocked_range<size_t>(0, edges.size(), FILL_GRAIN), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t f = r.begin(); f != r.end(); ++f) gathered[f] = {dmax(delays, edges[f]), dmin(delays, edges[f])};
        });
    };
    gather(result.in_delay, m_graph->in_edge);
    gather(result.out_delay, m_graph->out_edge);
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
        for_range(g.clock_level_offsets[level], g.clock_level_offsets[level + 1], [&](size_t i) {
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
    for (int pass = 0; pass < MAX_CLOCK_PASSES; ++pass) {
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

int32_t STA_RESULTS::borrow_of(const STA_CORNER_RESULT& corner, int32_t node_id) const {
    const int32_t r = node_id >= 0 && static_cast<size_t>(node_id) < m_graph->reg_index.size()
                          ? m_graph->reg_index[static_cast<size_t>(node_id)]
                          : -1;
    return r >= 0 && static_cast<size_t>(r) < corner.borrow.size() ? corner.borrow[static_cast<size_t>(r)] : 0;
}

void STA_RESULTS::seed_registers(STA_CORNER_RESULT& result, const std::vector<TDB_4_DELAYS>& delays) const {
    const size_t registers = m_graph->registers.size();
    const TDB_BORROW_DB* borrow_db = m_netlist->get_corner_manager()->get_current_borrow_db(result.corner);
    const int clocks = static_cast<int>(m_clocks.size());
    for_range(0, registers, [&](size_t r) {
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
        const int32_t tco = reg->get_micro_delay(TDB_MICRO_TCO, result.corner);
        const int32_t tsu = reg->get_micro_delay(TDB_MICRO_TSU, result.corner);
        const int32_t th = reg->get_micro_delay(TDB_MICRO_TH, result.corner);
        result.arr_max[node_cell(node, latch)] = late + tco + borrow;
        result.arr_min[node_cell(node, latch)] = early + tco;
        for (int launch = 0; launch < clocks; ++launch) {
            const size_t here = node_cell(node, launch);
            result.req_setup[here] = early + setup_relation(launch, latch) - tsu + borrow;
            result.req_hold[here] = late + hold_relation(launch, latch) + th;
            result.latch_setup[here] = static_cast<int16_t>(latch);
            result.latch_hold[here] = static_cast<int16_t>(latch);
        }
    });
}

void STA_RESULTS::forward(STA_CORNER_RESULT& result, int clock) const {
    const STA_GRAPH& g = *m_graph;
    int32_t* const late_of = &result.arr_max[cell(0, clock)];
    int32_t* const early_of = &result.arr_min[cell(0, clock)];
    for (size_t level = 0; level + 1 < g.level_offsets.size(); ++level) {
        for_range(g.level_offsets[level], g.level_offsets[level + 1], [&](size_t n) {
            int32_t late = STA_NONE, early = STA_NONE;
            for (uint32_t f = g.in_offsets[n]; f < g.in_offsets[n + 1]; ++f) {
                const auto src = static_cast<size_t>(g.in_src[f]);
                const int32_t a = late_of[src];
                if (a == STA_NONE) continue;
                const int32_t d_max = result.in_delay[f].max, d_min = result.in_delay[f].min;
                late = late == STA_NONE ? a + d_max : std::max(late, a + d_max);
                const int32_t b = early_of[src];
                early = early == STA_NONE ? b + d_min : std::min(early, b + d_min);
            }
            late_of[n] = late;
            early_of[n] = early;
        });
    }
}

void STA_RESULTS::backward(STA_CORNER_RESULT& result, int clock) const {
    const STA_GRAPH& g = *m_graph;
    int32_t* const setup_of = &result.req_setup[cell(0, clock)];
    int32_t* const hold_of = &result.req_hold[cell(0, clock)];
    int16_t* const setup_latch_of = &result.latch_setup[cell(0, clock)];
    int16_t* const hold_latch_of = &result.latch_hold[cell(0, clock)];
    for (size_t level = g.level_offsets.size() - 1; level-- > 0;) {
        for_range(g.level_offsets[level], g.level_offsets[level + 1], [&](size_t n) {
            int32_t setup = STA_NONE, hold = STA_NONE;
            int16_t setup_latch = -1, hold_latch = -1;
            for (uint32_t f = g.out_offsets[n]; f < g.out_offsets[n + 1]; ++f) {
                const auto dst = static_cast<size_t>(g.out_dst[f]);
                const int32_t r = setup_of[dst], h = hold_of[dst];
                if (r == STA_NONE && h == STA_NONE) continue;
                const int32_t d_max = result.out_delay[f].max, d_min = result.out_delay[f].min;
                if (r != STA_NONE && (setup == STA_NONE || r - d_max < setup)) {
                    setup = r - d_max;
                    setup_latch = setup_latch_of[dst];
                }
                if (h != STA_NONE && (hold == STA_NONE || h - d_min > hold)) {
                    hold = h - d_min;
                    hold_latch = hold_latch_of[dst];
                }
            }
            setup_of[n] = setup;
            hold_of[n] = hold;
            setup_latch_of[n] = setup_latch;
            hold_latch_of[n] = hold_latch;
        });
    }
}

// The worst slack of a data edge between two dense nodes over every corner, path type and launch
// clock analysed; delay_of gives the edge's delays in a corner.
template <class DELAY_OF>
int32_t STA_RESULTS::arc_worst_slack(int32_t from_dense, int32_t to_dense, const DELAY_OF& delay_of) const {
    int64_t worst = INT64_MAX;
    for (const STA_CORNER_RESULT& corner : m_corners) {
        const STA_ARC_DELAY delay = delay_of(corner);
        const int32_t d_max = delay.max, d_min = delay.min;
        for (const STA_CLOCK& clock : m_clocks) {
            const size_t from = cell(from_dense, clock.id), to = cell(to_dense, clock.id);
            if (corner.long_path && corner.arr_max[from] != STA_NONE && corner.req_setup[to] != STA_NONE)
                worst = std::min(worst, int64_t(corner.req_setup[to]) - corner.arr_max[from] - d_max);
            if (corner.short_path && corner.arr_min[from] != STA_NONE && corner.req_hold[to] != STA_NONE)
                worst = std::min(worst, int64_t(corner.arr_min[from]) + d_min - corner.req_hold[to]);
        }
    }
    return worst == INT64_MAX ? INT_MAX : sta_clamp_slack(worst);
}

// Timed edges go by source in dense order, so that the source's cells are read in runs.
void STA_RESULTS::store_edge_slacks(TDB_NETLIST& netlist) const {
    const STA_GRAPH& g = *m_graph;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, g.role.size(), GRAIN), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t n = r.begin(); n != r.end(); ++n) {
            for (uint32_t f = g.out_offsets[n]; f < g.out_offsets[n + 1]; ++f)
                netlist.get_edge(g.out_edge[f])->set_slack(arc_worst_slack(
                    static_cast<int32_t>(n), g.out_dst[f], [f](const STA_CORNER_RESULT& corner) { return corner.out_delay[f]; }));
        }
    });
    for (const int32_t id : g.untimed_edges) netlist.get_edge(id)->set_slack(INT_MAX);
}

// ---- Queries -----------------------------------------------------------------------------------------

const STA_CORNER_RESULT* STA_RESULTS::find(const TDB_CORNER* corner) const {
    for (const STA_CORNER_RESULT& result : m_corners)
        if (result.corner == corner) return &result;
    return nullptr;
}

STA_SLACK STA_RESULTS::edge_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_EDGE& edge, int launch) const {
    STA_SLACK slack;
    if (edge.is_excluded() || edge.is_clock_edge()) return slack;
    const int32_t src = edge.get_src_node()->get_id(), dst = edge.get_dst_node()->get_id();
    if (src < 0 || dst < 0 || static_cast<size_t>(std::max(src, dst)) >= m_graph->role.size()) return slack;
    const std::vector<TDB_4_DELAYS>& delays = delays_of(corner);
    const size_t from = node_cell(src, launch), to = node_cell(dst, launch);
    if (setup) {
        if (corner.arr_max[from] == STA_NONE || corner.req_setup[to] == STA_NONE) return slack;
        slack.slack = sta_clamp_slack(int64_t(corner.req_setup[to]) - corner.arr_max[from] - dmax(delays, edge.get_id()));
        slack.dst_clock = corner.latch_setup[to];
        slack.relation = setup_relation(launch, slack.dst_clock);
    } else {
        if (corner.arr_min[from] == STA_NONE || corner.req_hold[to] == STA_NONE) return slack;
        slack.slack = sta_clamp_slack(int64_t(corner.arr_min[from]) + dmin(delays, edge.get_id()) - corner.req_hold[to]);
        slack.dst_clock = corner.latch_hold[to];
        slack.relation = hold_relation(launch, slack.dst_clock);
    }
    slack.src_clock = launch;
    return slack;
}

int32_t STA_RESULTS::worst_slack(const TDB_EDGE& edge) const {
    if (edge.is_excluded() || edge.is_clock_edge()) return INT_MAX;
    const int32_t src = edge.get_src_node()->get_id(), dst = edge.get_dst_node()->get_id();
    if (src < 0 || dst < 0 || static_cast<size_t>(std::max(src, dst)) >= m_graph->role.size()) return INT_MAX;
    return arc_worst_slack(m_graph->dense[static_cast<size_t>(src)], m_graph->dense[static_cast<size_t>(dst)],
                           [&](const STA_CORNER_RESULT& corner) {
                               const std::vector<TDB_4_DELAYS>& delays = delays_of(corner);
                               return STA_ARC_DELAY{dmax(delays, edge.get_id()), dmin(delays, edge.get_id())};
                           });
}


STA_SLACK STA_RESULTS::node_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_NODE& node, int launch) const {
    STA_SLACK slack;
    const int32_t id = node.get_id();
    if (id < 0 || static_cast<size_t>(id) >= m_graph->role.size()) return slack;
    const auto at = static_cast<size_t>(m_graph->dense[static_cast<size_t>(id)]);
    const size_t here = cell(static_cast<int32_t>(at), launch);
    const uint8_t role = m_graph->role[static_cast<size_t>(id)];
    if (role == STA_GRAPH::COMBINATIONAL) {
        const int32_t arrival = setup ? corner.arr_max[here] : corner.arr_min[here];
        const int32_t required = setup ? corner.req_setup[here] : corner.req_hold[here];
        if (arrival == STA_NONE || required == STA_NONE) return slack;
        slack.slack = sta_clamp_slack(setup ? int64_t(required) - arrival : int64_t(arrival) - required);
    } else if (role == STA_GRAPH::REGISTER) {
        // The register as an endpoint: its worst data input against its capture requirement.
        const int32_t required = setup ? corner.req_setup[here] : corner.req_hold[here];
        if (required == STA_NONE) return slack;
        const std::vector<TDB_4_DELAYS>& delays = delays_of(corner);
        int64_t worst = INT64_MAX;
        for (uint32_t f = m_graph->in_offsets[at]; f < m_graph->in_offsets[at + 1]; ++f) {
            const size_t from = cell(m_graph->in_src[f], launch);
            if (setup && corner.arr_max[from] != STA_NONE)
                worst = std::min(worst, int64_t(required) - corner.arr_max[from] - dmax(delays, m_graph->in_edge[f]));
            if (!setup && corner.arr_min[from] != STA_NONE)
                worst = std::min(worst, int64_t(corner.arr_min[from]) + dmin(delays, m_graph->in_edge[f]) - required);
        }
        if (worst == INT64_MAX) return slack;
        slack.slack = sta_clamp_slack(worst);
    } else {
        return slack;
    }
    slack.src_clock = launch;
    slack.dst_clock = setup ? corner.latch_setup[here] : corner.latch_hold[here];
    slack.relation = setup ? setup_relation(launch, slack.dst_clock) : hold_relation(launch, slack.dst_clock);
    return slack;
}

STA_SLACK STA_RESULTS::worst_node_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_NODE& node) const {
    STA_SLACK worst;
    for (const STA_CLOCK& clock : m_clocks) {
        const STA_SLACK s = node_slack(corner, setup, node, clock.id);
        if (s.valid() && (!worst.valid() || s.slack < worst.slack)) worst = s;
    }
    return worst;
}

STA_SLACK STA_RESULTS::worst_edge_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_EDGE& edge) const {
    STA_SLACK worst;
    for (const STA_CLOCK& clock : m_clocks) {
        const STA_SLACK s = edge_slack(corner, setup, edge, clock.id);
        if (s.valid() && (!worst.valid() || s.slack < worst.slack)) worst = s;
    }
    return worst;
}
