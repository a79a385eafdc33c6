#include "fitter/route/fitter_route_search.h"

#include <algorithm>
#include <tuple>

namespace {

// Crossing a reserved element (only when a caller asks which reservations block a sink).
constexpr float RESERVED_PRICE_FACTOR = 10.0f;
// Searches for sinks that weigh congestion alone, and relaxed ones, overrate the distance still to
// go by this much: they expand far fewer elements for paths a little dearer than the cheapest.
constexpr float CONGESTION_ESTIMATE_WEIGHT = 1.5f;

ROUTE_DELAY operator+(ROUTE_DELAY a, const ROUTE_DELAY& b) { return a += b; }
ROUTE_DELAY operator-(const ROUTE_DELAY& a, const ROUTE_DELAY& b) { return {a.min - b.min, a.max - b.max}; }

}  // namespace

void ROUTE_SEARCH::HEAP::push(float key, uint32_t node) {
    m_entries.push_back({key, node});
    std::push_heap(m_entries.begin(), m_entries.end(), std::greater<>());
}

uint32_t ROUTE_SEARCH::HEAP::pop() {
    std::pop_heap(m_entries.begin(), m_entries.end(), std::greater<>());
    const uint32_t node = m_entries.back().node;
    m_entries.pop_back();
    return node;
}

ROUTE_SEARCH::ROUTE_SEARCH(uint32_t elements)
    : m_forward(elements), m_backward(elements), m_seed_stamp(elements, 0), m_seed_index(elements, -1) {}

// The three helpers of the searches' inner loop are inline, so that calls within the library bind
// here and are folded into the loop.
inline float ROUTE_SEARCH::price(const ROUTE_COSTS& costs, uint32_t node, const ROUTE_QUERY& query) const {
    const float base = float(std::max(1, costs.device->delay(node).max));
    const float congestion = base * (1.0f + costs.history[node]) * (1.0f + costs.present_factor * costs.occupancy[node]);
    const float reserved = costs.owner[node] == ROUTE_OWNER_RESERVED ? RESERVED_PRICE_FACTOR : 1.0f;
    return reserved * (query.criticality * base + (1.0f - query.criticality) * congestion);
}

inline bool ROUTE_SEARCH::enterable(const ROUTE_COSTS& costs, uint32_t node, const ROUTE_QUERY& query, const BOX& box) const {
    const ROUTE_DEVICE& device = *costs.device;
    const int x = device.x(node), y = device.y(node);
    if (x < box.x0 || x > box.x1 || y < box.y0 || y > box.y1) return false;
    if (device.is_forbidden(node)) return false;
    if (device.ends_in_own_tile(node) && node != query.target && (x != device.x(query.target) || y != device.y(query.target)))
        return false;
    const int32_t owner = costs.owner[node];
    if (owner == ROUTE_OWNER_RESERVED && !(query.may_cross && (*query.may_cross)(node))) return false;
    return owner < 0 || owner == query.net;
}

ROUTE_SEARCH::BOX ROUTE_SEARCH::box_of(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds,
                                       const ROUTE_QUERY& query, int margin) const {
    const DYGR_PLACE_INFO& place = costs.device->place_info();
    if (margin < 0) return {0, 0, place.get_num_cols() - 1, place.get_num_rows() - 1};
    BOX box{costs.device->x(query.target), costs.device->y(query.target), costs.device->x(query.target),
            costs.device->y(query.target)};
    for (const ROUTE_SEED& seed : seeds) {
        box.x0 = std::min(box.x0, costs.device->x(seed.node));
        box.x1 = std::max(box.x1, costs.device->x(seed.node));
        box.y0 = std::min(box.y0, costs.device->y(seed.node));
        box.y1 = std::max(box.y1, costs.device->y(seed.node));
    }
    return {std::max(0, box.x0 - margin), std::max(0, box.y0 - margin), std::min(place.get_num_cols() - 1, box.x1 + margin),
            std::min(place.get_num_rows() - 1, box.y1 + margin)};
}

inline void ROUTE_SEARCH::start(LABELS& labels, uint32_t node, float cost, ROUTE_DELAY delay) {
    labels.stamp[node] = m_generation;
    labels.cost[node] = cost;
    labels.delay[node] = delay;
    labels.link[node] = -1;
    labels.closed[node] = 0;
}

bool ROUTE_SEARCH::forward(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds, const ROUTE_QUERY& query,
                           const BOX& box, bool to_target, const LABELS* onwards) {
    const ROUTE_DEVICE& device = *costs.device;
    const float weight = query.criticality == 0.0f || query.relaxed ? CONGESTION_ESTIMATE_WEIGHT : 1.0f;
    const auto estimate = [&](uint32_t node) {
        if (!to_target) return 0.0f;
        return weight * float(device.least_delay_onwards(node, device.tiles_between(node, query.target)));
    };
    const auto too_slow = [&](uint32_t node, int32_t delay) {
        if (!query.bound_max) return false;
        if (!onwards) return delay > query.max_delay;
        return onwards->stamp[node] != m_generation || int64_t(delay) + onwards->delay[node].max > query.max_delay;
    };
    LABELS& labels = m_forward;
    m_touched.clear();
    HEAP& heap = m_heap;
    heap.clear();
    for (size_t i = 0; i < seeds.size(); ++i) {
        const ROUTE_SEED& seed = seeds[i];
        if (labels.stamp[seed.node] == m_generation || too_slow(seed.node, seed.delay.max)) continue;
        // Branching from deep in the tree inherits the delay to there, as far as delay counts.
        const float inherited = seed.in_chain ? price(costs, seed.node, query) : query.criticality * float(seed.delay.max);
        start(labels, seed.node, inherited, seed.delay);
        m_seed_stamp[seed.node] = m_generation;
        m_seed_index[seed.node] = static_cast<int32_t>(i);
        m_touched.push_back(seed.node);
        heap.push(labels.cost[seed.node] + estimate(seed.node), seed.node);
    }
    while (!heap.empty()) {
        const uint32_t node = heap.pop();
        if (labels.closed[node]) continue;
        labels.closed[node] = 1;
        if (node == query.target) {
            if (to_target) return true;
            continue;  // a detour ends at the target; it never passes it
        }
        if (costs.register_site[node] && m_seed_stamp[node] != m_generation) continue;
        const auto expand = [&](uint32_t next) {
            if (!enterable(costs, next, query, box)) return;
            const ROUTE_DELAY delay = labels.delay[node] + device.delay(next);
            if (too_slow(next, delay.max)) return;
            const float cost = labels.cost[node] + price(costs, next, query);
            const bool fresh = labels.stamp[next] != m_generation;
            if (!fresh && (labels.closed[next] || labels.cost[next] <= cost)) return;
            if (fresh) m_touched.push_back(next);
            start(labels, next, cost, delay);
            labels.link[next] = static_cast<int32_t>(node);
            heap.push(cost + estimate(next), next);
        };
        for (const uint32_t next : device.fanouts_leading_on(node)) expand(next);
        // Elements ending in their own tile serve only a target in that tile.
        if (device.may_drive_at(node, device.tiles_between(node, query.target)))
            for (const uint32_t next : device.fanouts_ending_in_own_tile(node)) expand(next);
    }
    return false;
}

void ROUTE_SEARCH::backward(const ROUTE_COSTS& costs, const ROUTE_QUERY& query, const BOX& box) {
    const ROUTE_DEVICE& device = *costs.device;
    LABELS& labels = m_backward;
    HEAP& heap = m_heap;
    heap.clear();
    start(labels, query.target, price(costs, query.target, query), device.delay(query.target));
    heap.push(labels.cost[query.target], query.target);
    while (!heap.empty()) {
        const uint32_t node = heap.pop();
        if (labels.closed[node]) continue;
        labels.closed[node] = 1;
        if (m_seed_stamp[node] == m_generation) continue;  // paths leave the tree only at their start
        const DYGR_ROUTE_ELEMENT& element = device.element(node);
        for (uint32_t i = 0; i < element.get_fanin_size(); ++i) {
            const uint32_t previous = dygr_node_of_gid(element.get_fanin(i));
            const bool seed = m_seed_stamp[previous] == m_generation;
            if (!seed && (costs.register_site[previous] || !enterable(costs, previous, query, box))) continue;
            const ROUTE_DELAY delay = labels.delay[node] + device.delay(previous);
            if (delay.max > query.max_delay) continue;
            const float cost = labels.cost[node] + price(costs, previous, query);
            if (labels.stamp[previous] == m_generation && (labels.closed[previous] || labels.cost[previous] <= cost)) continue;
            start(labels, previous, cost, delay);
            labels.link[previous] = static_cast<int32_t>(node);
            heap.push(cost, previous);
        }
    }
}

void ROUTE_SEARCH::fastest_onwards(const ROUTE_COSTS& costs, const ROUTE_QUERY& query, const BOX& box, int32_t limit) {
    const ROUTE_DEVICE& device = *costs.device;
    LABELS& labels = m_backward;
    HEAP& heap = m_heap;
    heap.clear();
    start(labels, query.target, 0.0f, {});
    heap.push(0.0f, query.target);
    while (!heap.empty()) {
        const uint32_t node = heap.pop();
        if (labels.closed[node]) continue;
        labels.closed[node] = 1;
        // Any element may start the rest of a path; only those a search may enter carry it on.
        if (node != query.target && (costs.register_site[node] || !enterable(costs, node, query, box))) continue;
        const int32_t rest = labels.delay[node].max + device.delay(node).max;
        if (rest > limit) continue;
        const DYGR_ROUTE_ELEMENT& element = device.element(node);
        for (uint32_t i = 0; i < element.get_fanin_size(); ++i) {
            const uint32_t previous = dygr_node_of_gid(element.get_fanin(i));
            if (labels.stamp[previous] == m_generation && (labels.closed[previous] || labels.delay[previous].max <= rest)) continue;
            start(labels, previous, float(rest), {0, rest});
            labels.link[previous] = static_cast<int32_t>(node);
            heap.push(float(rest), previous);
        }
    }
}

ROUTE_FOUND ROUTE_SEARCH::trace(const std::vector<ROUTE_SEED>& seeds, uint32_t end) const {
    ROUTE_FOUND found;
    found.delay = m_forward.delay[end];
    uint32_t node = end;
    while (m_forward.link[node] >= 0) {
        found.chain.push_back(node);
        node = static_cast<uint32_t>(m_forward.link[node]);
    }
    const ROUTE_SEED& seed = seeds[static_cast<size_t>(m_seed_index[node])];
    // A target that is the net's own source outside the tree is reached at that element: it joins
    // the tree, as a path needs at least one element to attach the sink to.
    if (seed.in_chain || (found.chain.empty() && seed.attach < 0)) found.chain.push_back(node);
    found.attach = seed.attach;
    std::reverse(found.chain.begin(), found.chain.end());
    return found;
}

std::optional<ROUTE_FOUND> ROUTE_SEARCH::cheapest(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds,
                                                  const ROUTE_QUERY& query) {
    const BOX box = box_of(costs, seeds, query, query.margin);
    ++m_generation;
    if (forward(costs, seeds, query, box, true)) return trace(seeds, query.target);
    if (!query.bound_max || query.max_delay == INT32_MAX || seeds.empty()) return std::nullopt;
    // An element keeps its cheapest label only, which may be too slow to finish within the bound
    // where a dearer one was not. Searching again with only the labels that can still finish in
    // time finds a path whenever the box holds one: the fastest rest of the way from any such
    // label leads to the target in time, and each of its elements takes that label or another
    // such one.
    int32_t fastest_seed = INT32_MAX;
    for (const ROUTE_SEED& seed : seeds) fastest_seed = std::min(fastest_seed, seed.delay.max);
    ++m_generation;
    fastest_onwards(costs, query, box, query.max_delay - fastest_seed);
    if (!forward(costs, seeds, query, box, true, &m_backward)) return std::nullopt;
    return trace(seeds, query.target);
}

bool ROUTE_SEARCH::chains_cross(const std::vector<ROUTE_SEED>&, uint32_t waypoint) const {
    std::vector<uint32_t> before;
    for (int32_t node = m_forward.link[waypoint]; node >= 0; node = m_forward.link[static_cast<size_t>(node)])
        before.push_back(static_cast<uint32_t>(node));
    std::sort(before.begin(), before.end());
    for (int32_t node = m_backward.link[waypoint]; node >= 0; node = m_backward.link[static_cast<size_t>(node)])
        if (std::binary_search(before.begin(), before.end(), static_cast<uint32_t>(node))) return true;
    return false;
}

std::optional<ROUTE_FOUND> ROUTE_SEARCH::detour(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds,
                                                const ROUTE_QUERY& query) {
    ++m_generation;
    const BOX box = box_of(costs, seeds, query, query.margin);
    forward(costs, seeds, query, box, false);
    backward(costs, query, box);
    struct CANDIDATE {
        float cost;
        uint32_t node;
        bool operator<(const CANDIDATE& other) const { return std::tie(cost, node) < std::tie(other.cost, other.node); }
    };
    std::vector<CANDIDATE> candidates;
    for (uint32_t node : m_touched) {
        if (node == query.target || m_backward.stamp[node] != m_generation || !m_backward.closed[node]) continue;
        const ROUTE_DELAY own = costs.device->delay(node);
        const ROUTE_DELAY total = m_forward.delay[node] + m_backward.delay[node] - own;
        if (total.min < query.min_delay || total.max > query.max_delay) continue;
        candidates.push_back({m_forward.cost[node] + m_backward.cost[node] - price(costs, node, query), node});
    }
    std::sort(candidates.begin(), candidates.end());
    for (const CANDIDATE& candidate : candidates) {
        if (chains_cross(seeds, candidate.node)) continue;
        ROUTE_FOUND found = trace(seeds, candidate.node);
        for (int32_t node = m_backward.link[candidate.node]; node >= 0; node = m_backward.link[static_cast<size_t>(node)])
            found.chain.push_back(static_cast<uint32_t>(node));
        found.delay = m_forward.delay[candidate.node] + m_backward.delay[candidate.node] - costs.device->delay(candidate.node);
        return found;
    }
    return std::nullopt;
}
