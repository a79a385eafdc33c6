#include "tsm/tsm_sta_walk.h"

#include "tsm/tsm_sta_parallel.h"

#include <algorithm>

namespace {

int32_t stored_slack(int64_t worst) { return worst == INT64_MAX ? INT_MAX : sta_clamp_slack(worst); }

// CLOCKS: the number of launch clocks when it is known at compile time, else 0.
template <bool LONG, size_t CLOCKS>
class PATH_WALK {
public:
    PATH_WALK(const STA_GRAPH& graph, size_t clocks, STA_PATH_RESULT& path, std::atomic<uint8_t>* ready)
        : m_graph(graph), m_clocks(clocks), m_path(path), m_ready(ready) {}

    // Walks the levels from `level` on until those of at least `edges` fan-in edges are done;
    // gives the next level.
    size_t forward(size_t level, size_t edges) const {
        const size_t levels = m_graph.level_offsets.size() - 1, start = first_in_edge(level);
        for (; level < levels && first_in_edge(level) - start < edges; ++level) {
            for_level(level, [&](size_t n) { arrive(n); });
            if (second_ready(level)) for_level(level, [&](size_t n) { store_slacks_out_of(n); });
        }
        return level;
    }

    // Walks down from the level below `end` until the levels of at least `edges` fan-out edges
    // are done; gives the lowest level done. Before a level's requirements, those of every level
    // above it are final; when the level's arrivals are too, its slacks come with its requirements.
    size_t backward(size_t end, size_t edges) const {
        const size_t start = first_out_edge(end);
        while (end > 0 && start - first_out_edge(end) < edges) {
            const size_t level = --end;
            if (second_ready(level)) {
                for_level(level, [&](size_t n) { require<true>(n); });
            } else {
                for_level(level, [&](size_t n) { require<false>(n); });
            }
        }
        return end;
    }

    void store_slacks_out_of(size_t begin, size_t end) const {
        for (size_t n = begin; n < end; ++n) store_slacks_out_of(n);
    }

private:
    using RULES = STA_PATH_RULES<LONG>;

    size_t clocks() const { return CLOCKS ? CLOCKS : m_clocks; }
    int32_t* arrival(size_t dense) const { return m_path.arrival.data() + dense * clocks(); }
    STA_REQUIREMENT* required(size_t dense) const { return m_path.required.data() + dense * clocks(); }

    size_t first_in_edge(size_t level) const { return m_graph.in_offsets[m_graph.level_offsets[level]]; }
    size_t first_out_edge(size_t level) const { return m_graph.out_offsets[m_graph.level_offsets[level]]; }

    template <class BODY>
    void for_level(size_t level, const BODY& body) const {
        sta_for_range(m_graph.level_offsets[level], m_graph.level_offsets[level + 1], body);
    }

    // Marks this walk done with what the level's slacks need; true for the second walk, which
    // then works them out.
    bool second_ready(size_t level) const { return m_ready[level].fetch_add(1, std::memory_order_acq_rel) == 1; }

    // Asks for the cells of the node the edge STA_PREFETCH_DISTANCE further on reaches; the next
    // nodes' edges follow on in the adjacency, so the line is there by the time it is read.
    template <class ARRAY>
    void prefetch_ahead(const std::vector<int32_t>& other_end, uint32_t f, const ARRAY& cells) const {
        const size_t ahead = f + STA_PREFETCH_DISTANCE;
        if (ahead < other_end.size()) prefetch_line(cells.data() + static_cast<size_t>(other_end[ahead]) * clocks());
    }
    // The same for a fan-out edge: its destination's requirements and its delay and slack.
    void prefetch_fanout_ahead(uint32_t f) const {
        prefetch_ahead(m_graph.out_dst, f, m_path.required);
        const size_t ahead = f + STA_PREFETCH_DISTANCE;
        if (ahead < m_graph.out_in.size()) prefetch_line(m_path.edges.data() + m_graph.out_in[ahead]);
    }
    STA_EDGE_TIMING& fanout_edge(uint32_t f) const { return m_path.edges[m_graph.out_in[f]]; }

    void arrive(size_t n) const {
        int32_t* here = arrival(n);
        std::fill_n(here, clocks(), STA_NONE);
        for (uint32_t f = m_graph.in_offsets[n]; f < m_graph.in_offsets[n + 1]; ++f) {
            prefetch_ahead(m_graph.in_src, f, m_path.arrival);
            const int32_t* from = arrival(static_cast<size_t>(m_graph.in_src[f]));
            const int32_t d = m_path.edges[f].delay;
            for (size_t k = 0; k < clocks(); ++k) {
                if (from[k] == STA_NONE) continue;
                const int32_t a = from[k] + d;
                if (here[k] == STA_NONE || RULES::arrival_wins(a, here[k])) here[k] = a;
            }
        }
    }

    // The node's requirement and latch clock from its fan-out, and with SLACKS the slacks of its
    // fan-out edges.
    template <bool SLACKS>
    void require(size_t n) const {
        STA_REQUIREMENT* here = required(n);
        std::fill_n(here, clocks(), STA_REQUIREMENT{});
        for (uint32_t f = m_graph.out_offsets[n]; f < m_graph.out_offsets[n + 1]; ++f) {
            prefetch_fanout_ahead(f);
            const STA_REQUIREMENT* to_required = required(static_cast<size_t>(m_graph.out_dst[f]));
            STA_EDGE_TIMING& edge = fanout_edge(f);
            const int32_t d = edge.delay;
            for (size_t k = 0; k < clocks(); ++k) {
                if (to_required[k].time == STA_NONE) continue;
                const int32_t r = to_required[k].time - d;
                if (here[k].time == STA_NONE || RULES::requirement_wins(r, here[k].time))
                    here[k] = {r, to_required[k].latch};
            }
            if (SLACKS) store_slack(n, edge, to_required);
        }
    }

    // The worst slack over the launch clocks of a fan-out edge of node n.
    void store_slack(size_t n, STA_EDGE_TIMING& edge, const STA_REQUIREMENT* to_required) const {
        edge.slack = stored_slack(sta_arc_slack<LONG>(arrival(n), to_required, clocks(), edge.delay));
    }

    void store_slacks_out_of(size_t n) const {
        for (uint32_t f = m_graph.out_offsets[n]; f < m_graph.out_offsets[n + 1]; ++f) {
            prefetch_fanout_ahead(f);
            store_slack(n, fanout_edge(f), required(static_cast<size_t>(m_graph.out_dst[f])));
        }
    }

    const STA_GRAPH& m_graph;
    const size_t m_clocks;
    STA_PATH_RESULT& m_path;
    std::atomic<uint8_t>* m_ready;
};

}  // namespace

STA_PATH_WALKS::STA_PATH_WALKS(const STA_GRAPH& graph, size_t clocks, bool long_path, STA_PATH_RESULT& path)
    : m_graph(graph), m_clocks(clocks), m_long_path(long_path), m_path(path),
      m_ready(std::make_unique<std::atomic<uint8_t>[]>(graph.level_offsets.size())),
      m_backward_end(graph.level_offsets.size() - 1) {}

// The walk of the path type, with the usual counts of launch clocks known at compile time.
template <bool LONG, class ACTION>
void STA_PATH_WALKS::run(const ACTION& action) {
    auto with = [&]<size_t CLOCKS>() { action(PATH_WALK<LONG, CLOCKS>(m_graph, m_clocks, m_path, m_ready.get())); };
    switch (m_clocks) {
        case 1: with.template operator()<1>(); break;
        case 2: with.template operator()<2>(); break;
        default: with.template operator()<0>(); break;
    }
}

template <class ACTION>
void STA_PATH_WALKS::run(const ACTION& action) {
    if (m_long_path) {
        run<true>(action);
    } else {
        run<false>(action);
    }
}

bool STA_PATH_WALKS::forward(size_t edges) {
    run([&](const auto& walk) { m_forward_next = walk.forward(m_forward_next, edges); });
    return m_forward_next + 1 < m_graph.level_offsets.size();
}

bool STA_PATH_WALKS::backward(size_t edges) {
    run([&](const auto& walk) { m_backward_end = walk.backward(m_backward_end, edges); });
    return m_backward_end > 0;
}

void STA_PATH_WALKS::store_unlevelled_slacks(size_t begin, size_t end) {
    run([&](const auto& walk) { walk.store_slacks_out_of(begin, end); });
}
