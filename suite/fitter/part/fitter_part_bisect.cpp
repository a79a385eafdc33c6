#include "fitter/part/fitter_part_bisect.h"

#include <algorithm>
#include <deque>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <tuple>
#include <utility>

namespace PARTITIONER {

namespace {

// Candidates looked at per side when the best-gain node does not fit the other side.
constexpr int32_t kLookahead = 8;

// Bisections grown from different seed nodes on the coarsest graph, the best kept.
constexpr int32_t kStarts = 4;
// The share of the total load that a side may hold beyond its share by capacity.
constexpr double kShareSlack = 0.03;
// Coarsening stops at this many nodes, or when a round merges less than a tenth of them.
constexpr int32_t kCoarsestNodes = 120;
// Edges with more pins than this do not rate matches: they say little about any one pair.
constexpr int32_t kLargestRatedEdge = 32;

// The edges of each node: node v's are node_edges[node_first[v] .. node_first[v + 1]).
void index_incidence(const BISECT_GRAPH& graph, std::vector<int32_t>& node_first, std::vector<int32_t>& node_edges) {
    node_first.assign(graph.num_nodes + 1, 0);
    for (int32_t pin : graph.pins) ++node_first[pin + 1];
    std::partial_sum(node_first.begin(), node_first.end(), node_first.begin());
    node_edges.resize(graph.pins.size());
    std::vector<int32_t> next(node_first.begin(), node_first.end() - 1);
    for (size_t e = 0; e + 1 < graph.edge_first.size(); ++e) {
        for (int32_t p = graph.edge_first[e]; p < graph.edge_first[e + 1]; ++p) node_edges[next[graph.pins[p]]++] = static_cast<int32_t>(e);
    }
}

// Free nodes of one side by gain: a list per gain value (the node filed last first), the gains
// in order. The lists link through arrays shared by both sides, as a node is on one side only.
class GAIN_BUCKETS {
public:
    GAIN_BUCKETS(std::vector<int32_t>& next, std::vector<int32_t>& prev) : m_next(next), m_prev(prev) {}

    void insert(int32_t v, int64_t gain) {
        const auto [head, made] = m_heads.try_emplace(gain, v);
        m_prev[v] = -1;
        m_next[v] = made ? -1 : head->second;
        if (!made) {
            m_prev[head->second] = v;
            head->second = v;
        }
    }
    void erase(int32_t v, int64_t gain) {
        if (m_next[v] >= 0) m_prev[m_next[v]] = m_prev[v];
        if (m_prev[v] >= 0) {
            m_next[m_prev[v]] = m_next[v];
        } else if (m_next[v] >= 0) {
            m_heads[gain] = m_next[v];
        } else {
            m_heads.erase(gain);
        }
    }
    // The first node, best gain first, of the first `limit` that passes the test; -1 if none.
    template <typename TEST>
    int32_t find_best(int32_t limit, TEST passes) const {
        for (auto head = m_heads.rbegin(); head != m_heads.rend(); ++head) {
            for (int32_t v = head->second; v >= 0; v = m_next[v]) {
                if (passes(v)) return v;
                if (--limit == 0) return -1;
            }
        }
        return -1;
    }

private:
    std::map<int64_t, int32_t> m_heads;
    std::vector<int32_t>& m_next;
    std::vector<int32_t>& m_prev;
};

class BISECTOR {
public:
    BISECTOR(const BISECT_GRAPH& graph, uint64_t seed) : m_graph(graph), m_rng(seed) {
        const int32_t n = graph.num_nodes;
        index_incidence(graph, m_node_first, m_node_edges);
        m_side.assign(n, 1);
        m_locked.assign(n, 0);
        m_gain.assign(n, 0);
        m_next.assign(n, -1);
        m_prev.assign(n, -1);
        m_count.assign(2 * static_cast<size_t>(num_edges()), 0);
        for (int s = 0; s < 2; ++s) m_side_load[s].assign(graph.dims, 0.0);
        m_no_margin.assign(graph.dims, 0.0);
        m_node_margin.assign(graph.dims, 0.0);
        for (int32_t v = 0; v < n; ++v) {
            for (int32_t k = 0; k < graph.dims; ++k) {
                if (is_free(v)) m_node_margin[k] = std::max(m_node_margin[k], load(v, k));
            }
        }
    }

    // A bisection grown from a seed node, then refined.
    BISECT_RESULT grow_and_refine() {
        for (int32_t v = 0; v < m_graph.num_nodes; ++v) put(v, is_free(v) ? 1 : m_graph.fixed_side[v], true);
        grow();
        return refine();
    }

    // The given sides (fixed nodes on their own), refined.
    BISECT_RESULT refine_from(const std::vector<uint8_t>& side) {
        for (int32_t v = 0; v < m_graph.num_nodes; ++v) put(v, is_free(v) ? side[v] : m_graph.fixed_side[v], true);
        return refine();
    }

    // Free nodes packed first-fit, the tightest first, each on the side it fits with the lower
    // fill after it (fixed nodes on their own), then refined: a start for capacities so tight that
    // only a few splits fit, which a start grown breadth first may miss.
    BISECT_RESULT pack_and_refine() {
        const int32_t n = m_graph.num_nodes, dims = m_graph.dims;
        std::vector<double> packed[2] = {std::vector<double>(dims, 0.0), std::vector<double>(dims, 0.0)};
        std::vector<uint8_t> side(n, 1);
        std::vector<std::pair<double, int32_t>> order;  // tightness, node
        const auto add = [&](int s, int32_t v) {
            side[v] = static_cast<uint8_t>(s);
            for (int32_t k = 0; k < dims; ++k) packed[s][k] += load(v, k);
        };
        for (int32_t v = 0; v < n; ++v) {
            if (!is_free(v)) {
                add(m_graph.fixed_side[v], v);
                continue;
            }
            double tightness = 0.0;
            for (int32_t k = 0; k < dims; ++k) {
                const double caps = m_graph.caps[0][k] + m_graph.caps[1][k];
                if (load(v, k) > 0.0) tightness = std::max(tightness, caps > 0.0 ? load(v, k) / caps : kNoRoom);
            }
            order.emplace_back(tightness, v);
        }
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [tightness, v] : order) {
            bool fit[2];
            double fill_after[2];
            for (int s = 0; s < 2; ++s) {
                fit[s] = true;
                fill_after[s] = 0.0;
                for (int32_t k = 0; k < dims; ++k) {
                    const double after = packed[s][k] + load(v, k), cap = m_graph.caps[s][k];
                    fit[s] = fit[s] && within(after, cap);
                    if (after > 0.0) fill_after[s] = std::max(fill_after[s], cap > 0.0 ? after / cap : kNoRoom);
                }
            }
            add(fit[0] != fit[1] ? (fit[0] ? 0 : 1) : (fill_after[0] <= fill_after[1] ? 0 : 1), v);
        }
        return refine_from(side);
    }

private:
    // The fill of a load where there is no capacity.
    static constexpr double kNoRoom = 1e300;

    BISECT_RESULT refine() {
        BISECT_RESULT result;
        std::tie(result.initial_cut_edges, result.initial_cut_weight) = cut();
        result.fits = rebalance();
        if (result.fits) {
            while (refine_pass() > 0) {
            }
        }
        std::tie(result.cut_edges, result.cut_weight) = cut();
        result.side = m_side;
        return result;
    }


    int32_t num_edges() const { return static_cast<int32_t>(m_graph.weights.size()); }
    bool is_free(int32_t v) const { return m_graph.fixed_side[v] < 0; }
    double load(int32_t v, int32_t k) const { return m_graph.loads[static_cast<size_t>(v) * m_graph.dims + k]; }
    int32_t& count(int32_t edge, int side) { return m_count[2 * static_cast<size_t>(edge) + side]; }

    static bool within(double load, double cap) { return load <= cap + 1e-9 * std::max(1.0, std::abs(cap)); }

    // Whether the node fits the side, with a margin per dimension.
    bool fits_on(int side, int32_t v, const std::vector<double>& margin) const {
        for (int32_t k = 0; k < m_graph.dims; ++k) {
            if (!within(m_side_load[side][k] + load(v, k), m_graph.caps[side][k] + margin[k])) return false;
        }
        return true;
    }
    bool fits_on(int side, int32_t v) const { return fits_on(side, v, m_no_margin); }
    bool overflows(int side) const {
        for (int32_t k = 0; k < m_graph.dims; ++k) {
            if (!within(m_side_load[side][k], m_graph.caps[side][k])) return true;
        }
        return false;
    }
    // The fullest dimension of a side, as load over capacity.
    double fill(int side) const {
        double fullest = 0.0;
        for (int32_t k = 0; k < m_graph.dims; ++k) {
            const double cap = m_graph.caps[side][k];
            if (cap > 0.0) fullest = std::max(fullest, m_side_load[side][k] / cap);
        }
        return fullest;
    }

    // Puts a node on a side, keeping the side loads and the per-edge side counts.
    void put(int32_t v, int side, bool first_time) {
        if (!first_time) {
            for (int32_t k = 0; k < m_graph.dims; ++k) m_side_load[m_side[v]][k] -= load(v, k);
            for (int32_t i = m_node_first[v]; i < m_node_first[v + 1]; ++i) --count(m_node_edges[i], m_side[v]);
        }
        m_side[v] = static_cast<uint8_t>(side);
        for (int32_t k = 0; k < m_graph.dims; ++k) m_side_load[side][k] += load(v, k);
        for (int32_t i = m_node_first[v]; i < m_node_first[v + 1]; ++i) ++count(m_node_edges[i], side);
    }

    // Side 0's progress towards its share, and the share: the mean over the shared dimensions
    // with load of its load fraction and of its capacity fraction (its area share without any).
    std::pair<double, double> share() const {
        double reached = 0.0, target = 0.0;
        int32_t dims = 0;
        for (int32_t k = 0; k < m_graph.dims; ++k) {
            const double total = m_side_load[0][k] + m_side_load[1][k];
            const double caps = m_graph.caps[0][k] + m_graph.caps[1][k];
            if (!m_graph.shared_dims[k] || total <= 0.0 || caps <= 0.0) continue;
            reached += m_side_load[0][k] / total;
            target += m_graph.caps[0][k] / caps;
            ++dims;
        }
        if (dims > 0) return {reached / dims, target / dims};
        const auto on_side_0 = std::count(m_side.begin(), m_side.end(), uint8_t{0});
        return {m_graph.num_nodes ? static_cast<double>(on_side_0) / m_graph.num_nodes : 1.0, m_graph.area_share};
    }

    // Side 0 grows breadth first over the edges from seeded nodes until it holds its share.
    void grow() {
        std::vector<int32_t> seeds;
        for (int32_t v = 0; v < m_graph.num_nodes; ++v) {
            if (is_free(v)) seeds.push_back(v);
        }
        for (size_t i = seeds.size(); i > 1; --i) std::swap(seeds[i - 1], seeds[m_rng() % i]);
        std::vector<uint8_t> visited(m_graph.num_nodes, 0), edge_done(num_edges(), 0);
        std::deque<int32_t> queue;
        size_t next_seed = 0;
        for (;;) {
            const auto [reached, target] = share();
            if (reached >= target) break;
            if (queue.empty()) {
                while (next_seed < seeds.size() && visited[seeds[next_seed]]) ++next_seed;
                if (next_seed == seeds.size()) break;
                queue.push_back(seeds[next_seed]);
            }
            const int32_t v = queue.front();
            queue.pop_front();
            if (visited[v]) continue;
            visited[v] = 1;
            if (!fits_on(0, v)) continue;
            put(v, 0, false);
            for (int32_t i = m_node_first[v]; i < m_node_first[v + 1]; ++i) {
                const int32_t e = m_node_edges[i];
                if (edge_done[e]) continue;
                edge_done[e] = 1;
                for (int32_t p = m_graph.edge_first[e]; p < m_graph.edge_first[e + 1]; ++p) {
                    const int32_t u = m_graph.pins[p];
                    if (is_free(u) && !visited[u]) queue.push_back(u);
                }
            }
        }
    }

    void compute_gains() {
        std::fill(m_gain.begin(), m_gain.end(), 0);
        for (int32_t v = 0; v < m_graph.num_nodes; ++v) {
            for (int32_t i = m_node_first[v]; i < m_node_first[v + 1]; ++i) {
                const int32_t e = m_node_edges[i];
                if (count(e, m_side[v]) == 1) m_gain[v] += m_graph.weights[e];
                if (count(e, 1 - m_side[v]) == 0) m_gain[v] -= m_graph.weights[e];
            }
        }
    }

    // Moves free nodes off an overflowing side, best gain first, while they help and fit.
    bool rebalance() {
        compute_gains();
        for (int s = 0; s < 2; ++s) {
            if (!overflows(s)) continue;
            std::vector<int32_t> candidates;
            for (int32_t v = 0; v < m_graph.num_nodes; ++v) {
                if (is_free(v) && m_side[v] == s) candidates.push_back(v);
            }
            std::stable_sort(candidates.begin(), candidates.end(), [this](int32_t a, int32_t b) { return m_gain[a] > m_gain[b]; });
            for (int32_t v : candidates) {
                if (!overflows(s)) break;
                if (relieves(s, v) && fits_on(1 - s, v)) put(v, 1 - s, false);
            }
        }
        return !overflows(0) && !overflows(1);
    }
    bool relieves(int side, int32_t v) const {
        for (int32_t k = 0; k < m_graph.dims; ++k) {
            if (load(v, k) > 0.0 && !within(m_side_load[side][k], m_graph.caps[side][k])) return true;
        }
        return false;
    }

    void adjust_gain(GAIN_BUCKETS* buckets, int32_t u, int64_t delta) {
        buckets[m_side[u]].erase(u, m_gain[u]);
        m_gain[u] += delta;
        buckets[m_side[u]].insert(u, m_gain[u]);
    }

    // Moves a locked node to the other side and updates the gains of the free nodes it shares
    // edges with.
    void move_updating_gains(GAIN_BUCKETS* buckets, int32_t v) {
        const int from = m_side[v], to = 1 - from;
        for (int32_t i = m_node_first[v]; i < m_node_first[v + 1]; ++i) {
            const int32_t e = m_node_edges[i];
            const int64_t w = m_graph.weights[e];
            const int32_t first = m_graph.edge_first[e], end = m_graph.edge_first[e + 1];
            const int32_t to_before = count(e, to), from_after = count(e, from) - 1;
            if (to_before > 1 && from_after > 1) continue;  // no pin's gain changes
            for (int32_t p = first; p < end; ++p) {
                const int32_t u = m_graph.pins[p];
                if (m_locked[u]) continue;
                int64_t delta = 0;
                if (to_before == 0) delta += w;                         // the edge becomes cut
                else if (to_before == 1 && m_side[u] == to) delta -= w;  // u no longer alone there
                if (from_after == 0) delta -= w;                         // the edge is whole again
                else if (from_after == 1 && m_side[u] == from) delta += w;  // u is now alone there
                if (delta != 0) adjust_gain(buckets, u, delta);
            }
        }
        put(v, to, false);
    }

    // One pass of single moves; keeps the best balanced prefix and returns its gain. A move may
    // overfill its side by up to the largest node load, so that nodes can trade places under
    // capacities without slack.
    int64_t refine_pass() {
        compute_gains();
        GAIN_BUCKETS buckets[2] = {{m_next, m_prev}, {m_next, m_prev}};
        for (int32_t v = 0; v < m_graph.num_nodes; ++v) {
            m_locked[v] = is_free(v) ? 0 : 1;
            if (!m_locked[v]) buckets[m_side[v]].insert(v, m_gain[v]);
        }
        std::vector<int32_t> moves;
        int64_t total = 0, best = 0;
        size_t best_moves = 0;
        for (;;) {
            int32_t candidate[2];
            for (int s = 0; s < 2; ++s) {
                candidate[s] = buckets[s].find_best(kLookahead, [&](int32_t u) { return fits_on(1 - s, u, m_node_margin); });
            }
            const int32_t v = pick(candidate[0], candidate[1]);
            if (v < 0) break;
            buckets[m_side[v]].erase(v, m_gain[v]);
            m_locked[v] = 1;
            total += m_gain[v];
            move_updating_gains(buckets, v);
            moves.push_back(v);
            if (total > best && !overflows(0) && !overflows(1)) {
                best = total;
                best_moves = moves.size();
            }
        }
        for (size_t i = moves.size(); i > best_moves; --i) put(moves[i - 1], 1 - m_side[moves[i - 1]], false);
        return best;
    }

    // The better of a candidate from side 0 and one from side 1: the higher gain, then the one
    // leaving the fuller side, then the lower id.
    int32_t pick(int32_t a, int32_t b) const {
        if (a < 0 || b < 0) return std::max(a, b);
        if (m_gain[a] != m_gain[b]) return m_gain[a] > m_gain[b] ? a : b;
        const double fill_a = fill(0), fill_b = fill(1);
        if (fill_a != fill_b) return fill_a > fill_b ? a : b;
        return std::min(a, b);
    }

    std::pair<int64_t, int64_t> cut() {
        int64_t edges = 0, weight = 0;
        for (int32_t e = 0; e < num_edges(); ++e) {
            if (count(e, 0) > 0 && count(e, 1) > 0) {
                ++edges;
                weight += m_graph.weights[e];
            }
        }
        return {edges, weight};
    }

    const BISECT_GRAPH& m_graph;
    std::mt19937_64 m_rng;
    std::vector<int32_t> m_node_first;
    std::vector<int32_t> m_node_edges;
    std::vector<uint8_t> m_side;
    std::vector<uint8_t> m_locked;
    std::vector<int64_t> m_gain;
    std::vector<int32_t> m_next;  // gain bucket links
    std::vector<int32_t> m_prev;
    std::vector<int32_t> m_count;
    std::vector<double> m_side_load[2];
    std::vector<double> m_no_margin;
    std::vector<double> m_node_margin;  // the largest load of a free node, per dimension
};

// A graph of merged node pairs and the coarse node of each finer node.
struct COARSENED {
    BISECT_GRAPH graph;
    std::vector<int32_t> coarse_of;
};

// Heavy-edge matching: in seeded order, each node not yet merged joins the free neighbour it
// shares the most edge weight with (weight / (pins - 1) per edge), unless they are fixed to
// different sides or the pair's load would exceed a 32nd of the total in some dimension. Nothing
// when a round merges too few nodes to be worth a level.
std::optional<COARSENED> coarsen(const BISECT_GRAPH& fine, uint64_t seed) {
    const int32_t n = fine.num_nodes, dims = fine.dims;
    std::vector<int32_t> node_first, node_edges;
    index_incidence(fine, node_first, node_edges);
    const auto load = [&](int32_t v, int32_t k) { return fine.loads[static_cast<size_t>(v) * dims + k]; };
    std::vector<double> limit(dims, 0.0);
    for (int32_t k = 0; k < dims; ++k) {
        double total = 0.0, largest = 0.0;
        for (int32_t v = 0; v < n; ++v) {
            total += load(v, k);
            largest = std::max(largest, load(v, k));
        }
        limit[k] = std::max(largest, total / 32);
    }
    std::vector<int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::mt19937_64 rng(seed);
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng() % i]);

    COARSENED result;
    result.coarse_of.assign(n, -1);
    std::vector<double> rating(n, 0.0);
    std::vector<int32_t> rated;
    int32_t coarse_nodes = 0;
    for (int32_t v : order) {
        if (result.coarse_of[v] >= 0) continue;
        for (int32_t i = node_first[v]; i < node_first[v + 1]; ++i) {
            const int32_t e = node_edges[i];
            const int32_t pins = fine.edge_first[e + 1] - fine.edge_first[e];
            if (pins > kLargestRatedEdge) continue;
            for (int32_t p = fine.edge_first[e]; p < fine.edge_first[e + 1]; ++p) {
                const int32_t u = fine.pins[p];
                if (u == v || result.coarse_of[u] >= 0) continue;
                if (rating[u] == 0.0) rated.push_back(u);
                rating[u] += static_cast<double>(fine.weights[e]) / (pins - 1);
            }
        }
        int32_t mate = -1;
        for (int32_t u : rated) {
            const bool sides_agree = fine.fixed_side[u] < 0 || fine.fixed_side[v] < 0 || fine.fixed_side[u] == fine.fixed_side[v];
            bool light = true;
            for (int32_t k = 0; k < dims && light; ++k) light = load(u, k) + load(v, k) <= limit[k];
            if (sides_agree && light && (mate < 0 || rating[u] > rating[mate] || (rating[u] == rating[mate] && u < mate))) mate = u;
        }
        for (int32_t u : rated) rating[u] = 0.0;
        rated.clear();
        result.coarse_of[v] = coarse_nodes;
        if (mate >= 0) result.coarse_of[mate] = coarse_nodes;
        ++coarse_nodes;
    }
    if (coarse_nodes > n - n / 10) return std::nullopt;

    BISECT_GRAPH& coarse = result.graph;
    coarse.num_nodes = coarse_nodes;
    coarse.dims = dims;
    coarse.loads.assign(static_cast<size_t>(coarse_nodes) * dims, 0.0);
    coarse.fixed_side.assign(coarse_nodes, -1);
    for (int32_t v = 0; v < n; ++v) {
        const int32_t c = result.coarse_of[v];
        for (int32_t k = 0; k < dims; ++k) coarse.loads[static_cast<size_t>(c) * dims + k] += load(v, k);
        if (fine.fixed_side[v] >= 0) coarse.fixed_side[c] = fine.fixed_side[v];
    }
    std::vector<int32_t> last_edge(coarse_nodes, -1);
    coarse.edge_first.push_back(0);
    for (size_t e = 0; e + 1 < fine.edge_first.size(); ++e) {
        const size_t first = coarse.pins.size();
        for (int32_t p = fine.edge_first[e]; p < fine.edge_first[e + 1]; ++p) {
            const int32_t c = result.coarse_of[fine.pins[p]];
            if (last_edge[c] == static_cast<int32_t>(e)) continue;
            last_edge[c] = static_cast<int32_t>(e);
            coarse.pins.push_back(c);
        }
        if (coarse.pins.size() - first < 2) {
            coarse.pins.resize(first);
            continue;
        }
        coarse.edge_first.push_back(static_cast<int32_t>(coarse.pins.size()));
        coarse.weights.push_back(fine.weights[e]);
    }
    coarse.shared_dims = fine.shared_dims;
    coarse.area_share = fine.area_share;
    coarse.caps[0] = fine.caps[0];
    coarse.caps[1] = fine.caps[1];
    return result;
}

// In the dimensions whose capacities add up, a side that is cut again may hold no more than its
// share of the total by capacity, plus kShareSlack of it and the larger of the largest node load
// and the free room of a mean part of it at the region's fill: what it takes beyond its share the
// bisections below it would have to squeeze into fewer parts, and an excess within a part's free
// room they absorb, so a group of nodes that fits that room stays whole when its edges say so.
BISECT_GRAPH with_share_caps(const BISECT_GRAPH& graph) {
    BISECT_GRAPH bounded = graph;
    for (int32_t k = 0; k < graph.dims; ++k) {
        const double caps = graph.caps[0][k] + graph.caps[1][k];
        if (!graph.shared_dims[k] || caps <= 0.0) continue;
        double total = 0.0, largest = 0.0;
        for (int32_t v = 0; v < graph.num_nodes; ++v) {
            total += graph.loads[static_cast<size_t>(v) * graph.dims + k];
            largest = std::max(largest, graph.loads[static_cast<size_t>(v) * graph.dims + k]);
        }
        for (int s = 0; s < 2; ++s) {
            if (!graph.divided[s]) continue;
            const double free_share = std::max(0.0, 1.0 - total / caps);
            const double slack = std::max(largest, free_share * graph.caps[s][k] / std::max(graph.parts[s], 1));
            bounded.caps[s][k] = std::min(graph.caps[s][k], total * graph.caps[s][k] / caps * (1.0 + kShareSlack) + slack);
        }
    }
    return bounded;
}

// The multilevel bisection under the graph's capacities as given.
BISECT_RESULT bisect_under(const BISECT_GRAPH& graph, uint64_t seed) {
    std::deque<COARSENED> levels;  // finest first
    while (true) {
        const BISECT_GRAPH& finer = levels.empty() ? graph : levels.back().graph;
        if (finer.num_nodes <= kCoarsestNodes) break;
        std::optional<COARSENED> coarser = coarsen(finer, seed + levels.size());
        if (!coarser) break;
        levels.push_back(std::move(*coarser));
    }
    const BISECT_GRAPH& coarsest = levels.empty() ? graph : levels.back().graph;
    BISECT_RESULT best;
    for (int32_t start = 0; start < kStarts; ++start) {
        BISECT_RESULT tried = BISECTOR(coarsest, seed + start).grow_and_refine();
        const bool better = tried.fits && (!best.fits || tried.cut_weight < best.cut_weight);
        if (start == 0 || better) best = std::move(tried);
    }
    if (!best.fits) {
        BISECT_RESULT packed = BISECTOR(coarsest, seed).pack_and_refine();
        if (packed.fits) best = std::move(packed);
    }
    while (!levels.empty()) {
        const COARSENED& coarse = levels.back();
        const BISECT_GRAPH& finer = levels.size() > 1 ? levels[levels.size() - 2].graph : graph;
        std::vector<uint8_t> side(finer.num_nodes);
        for (int32_t v = 0; v < finer.num_nodes; ++v) side[v] = best.side[coarse.coarse_of[v]];
        BISECT_RESULT refined = BISECTOR(finer, seed).refine_from(side);
        refined.initial_cut_edges = best.initial_cut_edges;
        refined.initial_cut_weight = best.initial_cut_weight;
        best = std::move(refined);
        levels.pop_back();
    }
    return best;
}

}  // namespace

// The shares keep the levels below balanced, but where the sides' capacity shares differ by
// dimension they may admit no split at all: a split under the sides' own capacities still fits.
BISECT_RESULT bisect(const BISECT_GRAPH& graph, uint64_t seed) {
    BISECT_RESULT shared = bisect_under(with_share_caps(graph), seed);
    if (shared.fits) return shared;
    return bisect_under(graph, seed);
}

}  // namespace PARTITIONER
