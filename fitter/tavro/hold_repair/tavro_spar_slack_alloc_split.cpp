// The slack split of one component: current slacks along the worst paths, coverage of failing
// edges, seed paths and their equal or pooled shares.
#include "hold_repair/tavro_spar_slack_alloc.h"

#include "frame/tavro_module_load.h"
#include "hold_repair/tavro_spar_slack_alloc_debug.h"
#include "hold_repair/tavro_spar_slack_alloc_texts.h"
#include "hold_repair/tavro_spar_slack_propagation.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <array>
#include <optional>
#include <queue>
#include <ranges>
#include <span>

namespace {

// The least seed slack of the split loop.
constexpr int SPLIT_MIN_SLACK = -INT_MAX;

const char* kind_name(SLACK_KIND kind) { return kind == HOLD ? "hold" : "setup"; }

bool is_keeper(const COMPONENT_GRAPH& graph, int node) { return graph.get_node_value(node)->is_keeper(); }

// Calls visit(edge) along a node's in-list (or out-list) until it returns false.
template <class VISIT>
void walk_in(const COMPONENT_GRAPH& graph, int node, VISIT&& visit) {
    for (int e = graph.first_in_edge(node); e != KGL::INVALID_ID; e = graph.next_in_edge(e))
        if (!visit(e)) return;
}
template <class VISIT>
void walk_out(const COMPONENT_GRAPH& graph, int node, VISIT&& visit) {
    for (int e = graph.first_out_edge(node); e != KGL::INVALID_ID; e = graph.next_out_edge(e))
        if (!visit(e)) return;
}

// The seeds of one kind without a scan: the candidates by (current slack, edge id), so that the
// top is the seed find_seed_path picks (the lowest id among equal slacks). An edge whose slack
// changed is added again; entries that no longer hold are dropped when they reach the top.
class SEED_INDEX {
public:
    SEED_INDEX(const COMPONENT_GRAPH& graph, SLACK_KIND kind) : m_graph(graph), m_kind(kind) {}

    void add_all() {
        m_heap = {};
        for (int e : m_graph.edge_ids()) add_edge(e);
    }
    void add(std::span<const int> edges) {
        for (int e : edges) add_edge(e);
    }
    // The seed edge, -1 when none is left.
    int seed() {
        for (; !m_heap.empty(); m_heap.pop()) {
            const auto [slack, e] = m_heap.top();
            const COMPONENT_EDGE& edge = m_graph.get_edge_value(e);
            if (edge.cur_slack[m_kind] == slack && is_seed_candidate(edge, m_kind, SPLIT_MIN_SLACK)) return e;
        }
        return KGL::INVALID_ID;
    }

private:
    void add_edge(int e) {
        const COMPONENT_EDGE& edge = m_graph.get_edge_value(e);
        if (is_seed_candidate(edge, m_kind, SPLIT_MIN_SLACK)) m_heap.push({edge.cur_slack[m_kind], e});
    }

    const COMPONENT_GRAPH& m_graph;
    SLACK_KIND m_kind;
    std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>, std::greater<>> m_heap;
};

bool has_slack_discontinuity(const COMPONENT_GRAPH& graph, SLACK_KIND kind) {
    for (int node : graph.node_ids())
        if (is_slack_discontinuity(graph, node, kind)) return true;
    return false;
}

}  // namespace

void TAVRO_SPAR_SLACK_ALLOC::propagate_slacks(SLACK_COMPONENT& component, SLACK_KIND kind) {
    SLACK_PROPAGATION(component, kind).run();
}

void TAVRO_SPAR_SLACK_ALLOC::update_coverage(SLACK_COMPONENT& component, SLACK_KIND kind) {
    COMPONENT_GRAPH& graph = component.graph;
    std::vector<char> up(static_cast<size_t>(graph.get_num_edge_ids())), down(up.size());
    auto failing = [&](int e) { return fails(graph.get_edge_value(e), kind); };
    auto reroutable = [&](int e) { return is_reroutable(graph.get_edge_value(e), kind); };
    for (int node : component.topo_order) {
        if (is_keeper(graph, node)) continue;
        bool u = false;
        walk_in(graph, node, [&](int e) {
            if (!failing(e)) return true;
            u = up[static_cast<size_t>(e)] || reroutable(e);
            return u;
        });
        walk_out(graph, node, [&](int e) {
            if (failing(e)) up[static_cast<size_t>(e)] = u;
            return true;
        });
    }
    for (int node : std::views::reverse(component.topo_order)) {
        if (is_keeper(graph, node)) continue;
        bool w = false;
        walk_out(graph, node, [&](int e) {
            if (!failing(e)) return true;
            w = down[static_cast<size_t>(e)] || reroutable(e);
            return w;
        });
        walk_in(graph, node, [&](int e) {
            if (!failing(e)) return true;
            down[static_cast<size_t>(e)] = w;
            graph.get_edge_value(e).covered[kind] = up[static_cast<size_t>(e)] || w;
            return true;
        });
    }
}

SLACK_PATH TAVRO_SPAR_SLACK_ALLOC::find_seed_path(const SLACK_COMPONENT& component, SLACK_KIND kind, int min_slack) {
    const COMPONENT_GRAPH& graph = component.graph;
    int best = INT_MAX, seed = KGL::INVALID_ID;
    for (int e : graph.edge_ids()) {
        const COMPONENT_EDGE& edge = graph.get_edge_value(e);
        const int c = edge.cur_slack[kind];
        slack_alloc_debug(SLACK_ALLOC_TEXT::SEED_CANDIDATE, e, edge.slack[kind], c, edge.delta[kind],
                          edge.filtered ? "[filtered]" : "");
        if (is_seed_candidate(edge, kind, min_slack) && c < best) {
            best = c;
            seed = e;
        }
    }
    return seed_path(component, kind, seed);
}

SLACK_PATH TAVRO_SPAR_SLACK_ALLOC::seed_path(const SLACK_COMPONENT& component, SLACK_KIND kind, int seed) {
    if (seed == KGL::INVALID_ID) return {};
    const COMPONENT_GRAPH& graph = component.graph;
    const int best = graph.get_edge_value(seed).cur_slack[kind];
    slack_alloc_debug(SLACK_ALLOC_TEXT::SEED_EDGE, seed, best);

    // Edges of the seed's slack upstream and downstream; only re-routable ones join the path.
    std::vector<int> upstream;
    auto on_worst_path = [&](int e) { return graph.get_edge_value(e).cur_slack[kind] == best; };
    for (int node = graph.get_edge_src(seed); !is_keeper(graph, graph.get_edge_src(seed));) {
        int next = KGL::INVALID_ID;
        walk_in(graph, node, [&](int e) { return on_worst_path(e) ? (next = e, false) : true; });
        if (next == KGL::INVALID_ID) break;
        if (is_reroutable(graph.get_edge_value(next), kind)) upstream.push_back(next);
        node = graph.get_edge_src(next);
    }
    SLACK_PATH path{{upstream.rbegin(), upstream.rend()}, best};
    path.edges.push_back(seed);
    for (int node = graph.get_edge_dst(seed); !is_keeper(graph, graph.get_edge_dst(seed));) {
        int next = KGL::INVALID_ID;
        walk_out(graph, node, [&](int e) { return on_worst_path(e) ? (next = e, false) : true; });
        if (next == KGL::INVALID_ID) break;
        if (is_reroutable(graph.get_edge_value(next), kind)) path.edges.push_back(next);
        node = graph.get_edge_dst(next);
    }
    return path;
}

void TAVRO_SPAR_SLACK_ALLOC::add_essential_edges(const SLACK_COMPONENT& component, SLACK_KIND kind,
                                                 const SLACK_PATH& path, std::vector<int>& essential) {
    for (int e : path.edges) {
        const COMPONENT_EDGE& edge = component.graph.get_edge_value(e);
        if (fails(edge, kind) && !edge.covered[kind]) essential.push_back(e);
    }
}

void TAVRO_SPAR_SLACK_ALLOC::mark_essential_edges(const SLACK_COMPONENT& component, const std::vector<int>& essential) {
    for (int e : essential) {
        const COMPONENT_EDGE& edge = component.graph.get_edge_value(e);
        mark_reroute(edge.iterm);
        slack_alloc_debug_with(SLACK_ALLOC_TEXT::ESSENTIAL,
                               [&] { return std::tuple(e, TAVRO_IR_UTILS::iterm_to_string(edge.iterm)); });
    }
}

void TAVRO_SPAR_SLACK_ALLOC::split_equally(SLACK_COMPONENT& component, SLACK_KIND kind, const SLACK_PATH& path) {
    std::vector<COMPONENT_EDGE*> takers;
    std::vector<int> taker_ids;
    for (int e : path.edges) {
        COMPONENT_EDGE& edge = component.graph.get_edge_value(e);
        if (is_reroutable(edge, kind)) takers.push_back(&edge), taker_ids.push_back(e);
    }
    if (takers.empty()) return;
    const int64_t share = path.slack / static_cast<int64_t>(takers.size());
    int64_t rest = path.slack;
    std::string handed_out;
    for (size_t i = 0; i < takers.size(); ++i) {
        const int64_t take = i + 1 == takers.size() ? rest : share;
        takers[i]->delta[kind] = saturated_slack(takers[i]->delta[kind] - take);
        rest -= take;
        if (slack_alloc_debug_on())
            handed_out += std::to_string(taker_ids[i]) + "(" + std::to_string(take) + ") ";
    }
    slack_alloc_debug(SLACK_ALLOC_TEXT::EQUAL_SPLIT, kind_name(kind), handed_out);
}

std::vector<SLACK_PATH> TAVRO_SPAR_SLACK_ALLOC::build_pools(const SLACK_COMPONENT& component, const SLACK_PATH& path) {
    std::vector<SLACK_PATH> pools;
    for (int e : path.edges) {
        const int setup = component.graph.get_edge_value(e).cur_slack[SETUP];
        if (setup == INT_MAX) continue;
        if (!pools.empty() && pools.back().slack == setup) {
            pools.back().edges.push_back(e);
        } else {
            pools.push_back({{e}, setup});
        }
    }
    return pools;
}

void TAVRO_SPAR_SLACK_ALLOC::split_by_pools(SLACK_COMPONENT& component, const SLACK_PATH& path) {
    std::vector<SLACK_PATH> pools = build_pools(component, path);
    std::erase_if(pools, [](const SLACK_PATH& pool) { return pool.slack <= 0; });
    if (pools.empty()) {
        split_equally(component, HOLD, path);
        return;
    }
    int64_t total = 0;
    for (const SLACK_PATH& pool : pools) total += pool.slack;
    int64_t rest = path.slack;
    for (size_t i = 0; i < pools.size(); ++i) {
        const SLACK_PATH& pool = pools[i];
        const int64_t hold = i + 1 == pools.size()
                                 ? rest
                                 : static_cast<int64_t>(static_cast<float>(pool.slack) / static_cast<float>(total) *
                                                        static_cast<float>(path.slack));
        rest -= hold;
        split_equally(component, HOLD, {pool.edges, saturated_slack(hold)});
        const int setup = saturated_slack(static_cast<int64_t>(static_cast<float>(-hold) / m_delay_ratio));
        split_equally(component, SETUP, {pool.edges, setup});
        slack_alloc_debug(SLACK_ALLOC_TEXT::POOL, pool.slack, saturated_slack(total), saturated_slack(hold), setup);
    }
}

void TAVRO_SPAR_SLACK_ALLOC::split_loop(SLACK_COMPONENT& component, SLACK_KIND kind) {
    COMPONENT_GRAPH& graph = component.graph;
    int reroutable_arcs = 0;
    for (int e : graph.edge_ids()) reroutable_arcs += is_reroutable(graph.get_edge_value(e), kind);
    const int64_t bound = 4 * int64_t{reroutable_arcs} + 4;

    // The deltas of both kinds by edge id: a pooled hold split moves setup deltas too.
    std::vector<std::array<int, 2>> given_deltas(static_cast<size_t>(graph.get_num_edge_ids()));
    for (int e : graph.edge_ids()) given_deltas[static_cast<size_t>(e)] = graph.get_edge_value(e).delta;
    std::vector<int> essential;
    if (!split_until_settled(component, kind, GAIN_REFERENCE::EACH_SIDE, bound, essential)) {
        // A path through a discontinuity has a different slack at each end, and a split that
        // settles one end unsettles the other. One reference per node gives the path one slack,
        // the tighter; without a discontinuity nothing would change.
        if (!has_slack_discontinuity(graph, kind)) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_SPLIT_UNSETTLED);
        for (int e : graph.edge_ids()) graph.get_edge_value(e).delta = given_deltas[static_cast<size_t>(e)];
        essential.clear();
        if (!split_until_settled(component, kind, GAIN_REFERENCE::ONE_PER_NODE, bound, essential))
            SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_SPLIT_UNSETTLED);
    }
    mark_essential_edges(component, essential);
}

bool TAVRO_SPAR_SLACK_ALLOC::split_until_settled(SLACK_COMPONENT& component, SLACK_KIND kind,
                                                 GAIN_REFERENCE reference, int64_t bound,
                                                 std::vector<int>& essential) {
    // A split changes the deltas of its path's edges only: after it, current slacks are refreshed
    // over the cones of those edges and the next seed is taken from an index of the candidates,
    // so that a split costs what its path reaches, not the component. Each kind is propagated
    // whole before it is first read, with the reference of this run.
    std::array<std::optional<SLACK_PROPAGATION>, 2> propagation;
    SEED_INDEX seeds(component.graph, kind);
    auto propagated = [&](SLACK_KIND read) -> SLACK_PROPAGATION& {
        std::optional<SLACK_PROPAGATION>& slacks = propagation[read];
        if (!slacks) slacks.emplace(component, read, reference).run();
        return *slacks;
    };
    auto refresh = [&](SLACK_KIND changed, const SLACK_PATH& path) {
        const std::vector<int>& rewritten = propagated(changed).update(path.edges);
        if (changed == kind) seeds.add(rewritten);
    };
    propagated(kind);
    seeds.add_all();
    // With debug output on, every search lists every edge.
    const bool list_candidates = slack_alloc_debug_on();
    for (int64_t splits = 0;; ++splits) {
        const SLACK_PATH path = list_candidates ? find_seed_path(component, kind, SPLIT_MIN_SLACK)
                                                : seed_path(component, kind, seeds.seed());
        add_essential_edges(component, kind, path, essential);
        if (path.edges.empty()) return true;
        if (splits == bound) return false;
        if (m_split_for_test) {
            m_split_for_test(component, kind, path);
            refresh(kind, path);
        } else if (kind == HOLD && path.slack < 0 && tavro_slack_alloc_options().proportional) {
            propagated(SETUP);  // the pools read current setup slacks
            split_by_pools(component, path);
            refresh(HOLD, path);
            refresh(SETUP, path);
        } else {
            split_equally(component, kind, path);
            refresh(kind, path);
        }
    }
}
