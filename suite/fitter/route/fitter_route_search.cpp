#include "fitter/route/fitter_route_search.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

// Crossing a reserved element (only when a caller asks which reservations block a sink).
constexpr float RESERVED_PRICE_FACTOR = 10.0f;
// Searches for sinks that weigh congestion alone, and relaxed ones, overrate the distance still to
// go by this much: they expand about half the elements for paths a little dearer than the
// cheapest. Overrating it more leaves the nets' negotiation of congestion worse worst paths.
constexpr float CONGESTION_ESTIMATE_WEIGHT = 1.3f;
// Exact searches overrate the wires' share of the distance still to go by this much. That share
// counts the least delay per tile of the fastest wire of each kind; a path over many tiles pays
// the spread of its wires' delays, about a tenth above the least. Half of that leaves the paths of
// long connections within a few percent of the fastest, with about half the elements expanded.
constexpr float EXACT_DISTANCE_WEIGHT = 1.05f;

}  // namespace

void ROUTE_SEARCH_LABELS::renew_if_worn() {
    // A stamp holds the generation times two; far more generations than any routing round uses
    // stay before it wraps around.
    constexpr uint32_t WORN = 1u << 30;
    if (m_generation.load(std::memory_order_relaxed) < WORN) return;
    release();
    m_generation.store(0, std::memory_order_relaxed);
}

void ROUTE_SEARCH_LABELS::release() {
    forward.release();
    backward.release();
}

// The three helpers of the searches' inner loop are inline, so that calls within the library bind
// here and are folded into the loop.
inline float ROUTE_SEARCH::price(const ROUTE_COSTS& costs, uint32_t node, const ROUTE_QUERY& query) const {
    const ROUTE_ELEMENT_STATE& state = costs.state[node];
    const float base = float(std::max(1, costs.device->delay(node).max));
    const float congestion = base * (1.0f + state.history) * (1.0f + costs.present_factor * state.occupancy);
    const float reserved = state.owner == ROUTE_OWNER_RESERVED ? RESERVED_PRICE_FACTOR : 1.0f;
    return reserved * (query.criticality * base + (1.0f - query.criticality) * congestion);
}

inline bool ROUTE_SEARCH::enterable(const ROUTE_COSTS& costs, uint32_t node, const ROUTE_QUERY& query, const BOX& box) const {
    const ROUTE_DEVICE& device = *costs.device;
    const int x = device.x(node), y = device.y(node);
    if (x < box.x0 || x > box.x1 || y < box.y0 || y > box.y1) return false;
    if (device.is_forbidden(node)) return false;
    if (device.ends_in_own_tile(node) && node != query.target && (x != device.x(query.target) || y != device.y(query.target)))
        return false;
    const int32_t owner = costs.state[node].owner;
    if (owner == ROUTE_OWNER_RESERVED && !(query.may_cross && (*query.may_cross)(node))) return false;
    return owner < 0 || owner == query.net;
}

ROUTE_BOX ROUTE_SEARCH::box_of(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds,
                                       const ROUTE_QUERY& query, int margin) const {
    const DYGR_PLACE_INFO& place = costs.device->place_info();
    const BOX die = query.within ? *query.within : BOX{0, 0, place.get_num_cols() - 1, place.get_num_rows() - 1};
    if (margin < 0) return die;
    BOX box = BOX::at(costs.device->x(query.target), costs.device->y(query.target));
    for (const ROUTE_SEED& seed : seeds) box.cover(costs.device->x(seed.node), costs.device->y(seed.node));
    return box.widened(margin, die);
}

int32_t ROUTE_SEARCH::seed_index(uint32_t node) const {
    const auto found = std::lower_bound(m_seed_marks.begin(), m_seed_marks.end(), std::pair<uint32_t, int32_t>(node, INT32_MIN));
    return found != m_seed_marks.end() && found->first == node ? found->second : -1;
}

inline void ROUTE_SEARCH::start(FORWARD_LABEL& label, float cost, int32_t link) const {
    label.stamp = m_open_stamp;
    label.cost = cost;
    label.link = link;
}

inline void ROUTE_SEARCH::start(BACKWARD_LABEL& label, float cost, int32_t delay, int32_t link) const {
    label.stamp = m_open_stamp;
    label.cost = cost;
    label.delay = delay;
    label.link = link;
}

// Every tree element is occupied, by its net at least (unless the query says otherwise), so a free
// element is passed without asking the set. Only elements within the box are asked for: other
// searches may change the states of those outside.
inline bool ROUTE_SEARCH::in_member_tree(const ROUTE_COSTS& costs, uint32_t node, const ROUTE_QUERY& query) const {
    return query.tree_members && (query.members_unoccupied || costs.state[node].occupancy > 0) && query.tree_members->contains(node);
}

// Only labels within the box are written: searches of other boxes may run at once.
template <class LABELS>
void ROUTE_SEARCH::close_tree(LABELS& labels, const ROUTE_DEVICE& device, const ROUTE_QUERY& query, const BOX& box) const {
    if (!query.tree || query.tree_members) return;
    for (const ROUTE_TREE_NODE& element : *query.tree)
        if (box.holds(device.x(element.node), device.y(element.node)) && !is_labelled(labels, element.node) && !is_seed(element.node))
            close(labels[element.node]);
}

bool ROUTE_SEARCH::forward(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds, const ROUTE_QUERY& query,
                           const BOX& box, bool to_target, const BACKWARD_LABELS* onwards) {
    const ROUTE_DEVICE& device = *costs.device;
    const bool congestion_first = query.criticality == 0.0f || query.relaxed;
    // Every search to a target counts the entry into the target's tile too: overrated ones then
    // leave the elements near the target that do not lead into its tile unexpanded.
    if (to_target) m_estimate.aim(device, query.target);
    const auto estimate = [&](uint32_t node) {
        if (!to_target) return 0.0f;
        return congestion_first ? CONGESTION_ESTIMATE_WEIGHT * m_estimate.owed(node) : m_estimate.owed(node, EXACT_DISTANCE_WEIGHT);
    };
    const auto too_slow = [&](uint32_t node, int32_t delay) {
        if (!query.bound_max) return false;
        if (!onwards) return delay > query.max_delay;
        return !is_labelled(*onwards, node) || int64_t(delay) + (*onwards)[node].delay > query.max_delay;
    };
    const ROUTE_TILE target_tile{device.x(query.target), device.y(query.target)};
    FORWARD_LABELS& labels = m_forward;
    m_closed.clear();
    m_seed_marks.clear();
    ROUTE_HEAP& heap = m_heap;
    heap.clear();
    for (size_t i = 0; i < seeds.size(); ++i) {
        const ROUTE_SEED& seed = seeds[i];
        if (is_labelled(labels, seed.node) || too_slow(seed.node, seed.delay.max)) continue;
        // Branching from deep in the tree inherits the delay to there, as far as delay counts.
        const float inherited = seed.in_chain ? price(costs, seed.node, query) : query.criticality * float(seed.delay.max);
        start(labels[seed.node], inherited, -1);
        m_seed_marks.emplace_back(seed.node, static_cast<int32_t>(i));
        heap.push(inherited + estimate(seed.node), seed.node);
    }
    std::sort(m_seed_marks.begin(), m_seed_marks.end());
    close_tree(labels, device, query, box);
    // The rank of the target's label once it has one (its estimate is nil).
    float target_rank = std::numeric_limits<float>::infinity();
    while (!heap.empty()) {
        const uint32_t node = heap.pop();
        // The element likely next is asked for while this one is expanded.
        if (!heap.empty()) {
            device.prefetch(heap.top());
            __builtin_prefetch(&labels[heap.top()]);
            __builtin_prefetch(&costs.state[heap.top()]);
        }
        FORWARD_LABEL& label = labels[node];
        if (is_closed(labels, node)) continue;
        const float cost_here = label.cost;
        const int32_t delay_here = label.link >= 0 ? labels[static_cast<uint32_t>(label.link)].delay + device.delay(node).max
                                                   : seeds[static_cast<size_t>(seed_index(node))].delay.max;
        label.delay = delay_here;
        close(label);
        ++m_expansions;
        if (!to_target) m_closed.push_back({node, cost_here});
        if (node == query.target) {
            if (to_target) return true;
            continue;  // a detour ends at the target; it never passes it
        }
        if (costs.state[node].register_site && !is_seed(node)) continue;
        const auto expand = [&](uint32_t next) {
            // A closed element is passed over before its view record and state are read.
            if (is_closed(labels, next) || !enterable(costs, next, query, box)) return;
            if (in_member_tree(costs, next, query) && !is_seed(next)) return;
            const int32_t delay = delay_here + device.delay(next).max;
            if (too_slow(next, delay)) return;
            const float cost = cost_here + price(costs, next, query);
            FORWARD_LABEL& known = labels[next];
            if (is_labelled(labels, next) && known.cost <= cost) return;
            // A label ranked after the target's leaves the queue only after the search has ended.
            const float rank = cost + estimate(next);
            if (rank > target_rank) return;
            if (next == query.target) target_rank = rank;
            start(known, cost, static_cast<int32_t>(node));
            heap.push(rank, next);
            device.prefetch_fanouts(next);
        };
        // Elements ending in their own tile serve only a target in that tile (the others are not
        // enterable), and only those on a way to it there (the estimate's walk found them all), and
        // go after those that lead on. Where the row (or a long row's index) tells an element's
        // tile, one outside the box, or ending in its own tile elsewhere than the target's, is
        // passed over without reading its records (on large designs, most of the elements the rows
        // lead to).
        // The records, labels and states of the rest are asked for before the first is read, so
        // that their cache misses overlap instead of each expansion waiting for its own in turn.
        m_leading_on.clear();
        m_ending_in_own_tile.clear();
        device.for_each_fanout_within(node, box, [&](uint32_t next, std::optional<ROUTE_TILE> tile) {
            if (!device.ends_in_own_tile(next)) m_leading_on.push_back(next);
            else if ((!tile || (tile->x == target_tile.x && tile->y == target_tile.y)) && (!to_target || m_estimate.leads_in(next)))
                m_ending_in_own_tile.push_back(next);
            else return;
            device.prefetch(next);
            __builtin_prefetch(&costs.state[next]);
            __builtin_prefetch(&labels[next]);
        });
        for (const uint32_t next : m_leading_on) expand(next);
        for (const uint32_t next : m_ending_in_own_tile) expand(next);
    }
    return false;
}

void ROUTE_SEARCH::backward(const ROUTE_COSTS& costs, const ROUTE_QUERY& query, const BOX& box) {
    const ROUTE_DEVICE& device = *costs.device;
    BACKWARD_LABELS& labels = m_backward;
    ROUTE_HEAP& heap = m_heap;
    heap.clear();
    start(labels[query.target], price(costs, query.target, query), device.delay(query.target).max, -1);
    close_tree(labels, device, query, box);
    heap.push(labels[query.target].cost, query.target);
    while (!heap.empty()) {
        const uint32_t node = heap.pop();
        if (is_closed(labels, node)) continue;
        close(labels[node]);
        if (is_seed(node)) continue;  // paths leave the tree only at their start
        const DYGR_ROUTE_ELEMENT& element = device.element(node);
        for (uint32_t i = 0; i < element.get_fanin_size(); ++i) {
            const uint32_t previous = dygr_node_of_gid(element.get_fanin(i));
            if (!box.holds(device.x(previous), device.y(previous))) continue;  // seeds lie within the box too
            if (!is_seed(previous) && (costs.state[previous].register_site || !enterable(costs, previous, query, box) ||
                                       in_member_tree(costs, previous, query)))
                continue;
            const int32_t delay = labels[node].delay + device.delay(previous).max;
            if (delay > query.max_delay) continue;
            const float cost = labels[node].cost + price(costs, previous, query);
            if (is_labelled(labels, previous) && (is_closed(labels, previous) || labels[previous].cost <= cost)) continue;
            start(labels[previous], cost, delay, static_cast<int32_t>(node));
            heap.push(cost, previous);
        }
    }
}

void ROUTE_SEARCH::fastest_onwards(const ROUTE_COSTS& costs, const ROUTE_QUERY& query, const BOX& box, int32_t limit) {
    const ROUTE_DEVICE& device = *costs.device;
    BACKWARD_LABELS& labels = m_backward;
    ROUTE_HEAP& heap = m_heap;
    heap.clear();
    start(labels[query.target], 0.0f, 0, -1);
    heap.push(0.0f, query.target);
    while (!heap.empty()) {
        const uint32_t node = heap.pop();
        if (is_closed(labels, node)) continue;
        close(labels[node]);
        // Any element may start the rest of a path; only those a search may enter carry it on.
        if (node != query.target && (costs.state[node].register_site || !enterable(costs, node, query, box))) continue;
        const int32_t rest = labels[node].delay + device.delay(node).max;
        if (rest > limit) continue;
        const DYGR_ROUTE_ELEMENT& element = device.element(node);
        for (uint32_t i = 0; i < element.get_fanin_size(); ++i) {
            const uint32_t previous = dygr_node_of_gid(element.get_fanin(i));
            // Outside the box no search takes the label: labels stay within the search's box.
            if (!box.holds(device.x(previous), device.y(previous))) continue;
            if (is_labelled(labels, previous) && (is_closed(labels, previous) || labels[previous].delay <= rest)) continue;
            start(labels[previous], float(rest), rest, static_cast<int32_t>(node));
            heap.push(float(rest), previous);
        }
    }
}

ROUTE_FOUND ROUTE_SEARCH::trace(const ROUTE_DEVICE& device, const std::vector<ROUTE_SEED>& seeds, uint32_t end) const {
    ROUTE_FOUND found;
    // The fast delay is summed in the walk that gathers the chain, as fast_delay_to would sum it.
    int32_t fast = 0;
    uint32_t node = end;
    while (m_forward[node].link >= 0) {
        found.chain.push_back(node);
        fast += device.delay(node).min;
        node = static_cast<uint32_t>(m_forward[node].link);
    }
    const ROUTE_SEED& seed = seeds[static_cast<size_t>(seed_index(node))];
    found.delay = {seed.delay.min + fast, m_forward[end].delay};
    // A target that is the net's own source outside the tree is reached at that element: it joins
    // the tree, as a path needs at least one element to attach the sink to.
    if (seed.in_chain || (found.chain.empty() && seed.attach < 0)) found.chain.push_back(node);
    found.attach = seed.attach;
    std::reverse(found.chain.begin(), found.chain.end());
    return found;
}

// The labels' slow delays follow the same sums along the links, so these match them term by term.
int32_t ROUTE_SEARCH::fast_delay_to(const ROUTE_DEVICE& device, const std::vector<ROUTE_SEED>& seeds, uint32_t node) const {
    int32_t fast = 0;
    for (; m_forward[node].link >= 0; node = static_cast<uint32_t>(m_forward[node].link)) fast += device.delay(node).min;
    return seeds[static_cast<size_t>(seed_index(node))].delay.min + fast;
}

int32_t ROUTE_SEARCH::fast_delay_onwards(const ROUTE_DEVICE& device, uint32_t node) const {
    int32_t fast = 0;
    for (int32_t at = int32_t(node); at >= 0; at = m_backward[static_cast<size_t>(at)].link) fast += device.delay(uint32_t(at)).min;
    return fast;
}

std::optional<ROUTE_FOUND> ROUTE_SEARCH::cheapest(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds,
                                                  const ROUTE_QUERY& query) {
    const BOX box = box_of(costs, seeds, query, query.margin);
    next_generation();
    if (forward(costs, seeds, query, box, true)) return trace(*costs.device, seeds, query.target);
    if (!query.bound_max || query.max_delay == INT32_MAX || seeds.empty()) return std::nullopt;
    // An element keeps its cheapest label only, which may be too slow to finish within the bound
    // where a dearer one was not. Searching again with only the labels that can still finish in
    // time finds a path whenever the box holds one: the fastest rest of the way from any such
    // label leads to the target in time, and each of its elements takes that label or another
    // such one.
    int32_t fastest_seed = INT32_MAX;
    for (const ROUTE_SEED& seed : seeds) fastest_seed = std::min(fastest_seed, seed.delay.max);
    next_generation();
    fastest_onwards(costs, query, box, query.max_delay - fastest_seed);
    if (!forward(costs, seeds, query, box, true, &m_backward)) return std::nullopt;
    return trace(*costs.device, seeds, query.target);
}

bool ROUTE_SEARCH::chains_cross(const std::vector<ROUTE_SEED>&, uint32_t waypoint) const {
    std::vector<uint32_t> before;
    for (int32_t node = m_forward[waypoint].link; node >= 0; node = m_forward[static_cast<size_t>(node)].link)
        before.push_back(static_cast<uint32_t>(node));
    std::sort(before.begin(), before.end());
    for (int32_t node = m_backward[waypoint].link; node >= 0; node = m_backward[static_cast<size_t>(node)].link)
        if (std::binary_search(before.begin(), before.end(), static_cast<uint32_t>(node))) return true;
    return false;
}

std::optional<ROUTE_FOUND> ROUTE_SEARCH::detour(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds,
                                                const ROUTE_QUERY& query) {
    next_generation();
    const BOX box = box_of(costs, seeds, query, query.margin);
    forward(costs, seeds, query, box, false);
    backward(costs, query, box);
    struct CANDIDATE {
        float cost;
        uint32_t node;
        bool operator<(const CANDIDATE& other) const { return std::tie(cost, node) < std::tie(other.cost, other.node); }
    };
    std::vector<CANDIDATE> candidates;
    const ROUTE_DEVICE& device = *costs.device;
    for (const CLOSED& closed : m_closed) {
        const uint32_t node = closed.node;
        if (node == query.target || !is_closed(m_backward, node)) continue;
        const int32_t slow = m_forward[node].delay + m_backward[node].delay - device.delay(node).max;
        // An element's fast delay is never above its slow one: a path whose slow delay stays below
        // the minimum cannot meet it.
        if (slow > query.max_delay || slow < query.min_delay) continue;
        candidates.push_back({closed.cost + m_backward[node].cost - price(costs, node, query), node});
    }
    std::sort(candidates.begin(), candidates.end());
    // The fast delay is summed along the path, so only for the candidates the cheaper ones leave.
    for (const CANDIDATE& candidate : candidates) {
        const ROUTE_DELAY own = device.delay(candidate.node);
        const int32_t fast = fast_delay_to(device, seeds, candidate.node) + fast_delay_onwards(device, candidate.node) - own.min;
        if (fast < query.min_delay || chains_cross(seeds, candidate.node)) continue;
        ROUTE_FOUND found = trace(device, seeds, candidate.node);
        for (int32_t node = m_backward[candidate.node].link; node >= 0; node = m_backward[static_cast<size_t>(node)].link)
            found.chain.push_back(static_cast<uint32_t>(node));
        found.delay = {fast, m_forward[candidate.node].delay + m_backward[candidate.node].delay - own.max};
        return found;
    }
    return std::nullopt;
}
