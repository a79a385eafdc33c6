#include "fitter/route/fitter_route_core.h"

#include "fitter/route/fitter_route_fanout.h"
#include "fitter/route/fitter_route_workspace.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace {

constexpr float PRESENT_FACTOR_START = 0.5f;
constexpr float PRESENT_FACTOR_GROWTH = 1.6f;
constexpr float HISTORY_STEP = 1.0f;
// Searches keep to the box of their net and target widened by this many tiles, one more each
// round, as later rounds route around congestion. A sink with no path there searches boxes whose
// margin grows by this factor, beyond the largest margin the die.
constexpr int FIRST_MARGIN = 3;
constexpr int MARGIN_WIDENING = 4;
constexpr int LARGEST_WIDENED_MARGIN = 64;
// A search for a sink that weighs congestion alone starts from the elements of a large tree that
// lie near its target (within this many tiles more than the nearest): from every element, each
// search of a net with many sinks would cost as much as its whole tree.
constexpr size_t LARGE_TREE = 64;
constexpr int NEAR_SEED_SLACK = 4;
// When this many rounds in a row leave no fewer shared elements than the best round so far, the
// nets passing the shared elements' tiles are routed again too: a net that shares nothing may hold
// the only way around for one that does.
constexpr int STALLED_ROUNDS = 3;
// Detours widen their window this many times, doubling it.
constexpr int DETOUR_WIDENINGS = 3;
// A sink whose maximum delay cannot be met is searched for its least delay, but congestion keeps a
// price (growing every round), so that nets still negotiate the elements of its fastest path.
constexpr float UNMET_BOUND_CRITICALITY = 0.99f;
// Relaxed sinks below this criticality are searched for as sinks of congestion alone are.
constexpr float RELAXED_CRITICALITY = 0.5f;

}  // namespace

struct ROUTE_CORE::NET {
    ROUTE_CORE_NET spec;
    std::vector<ROUTE_TREE_NODE> tree;
    std::vector<ROUTE_SINK_RESULT> sinks;
    std::unordered_map<uint32_t, int32_t> index_of;  // element -> tree index
    // The order its sinks are routed in. Sinks left unrouted go first once, before the net's tree
    // fills the branching points that reach them; if that fails too the order stays.
    std::vector<size_t> order;
    bool reordered = false;
    bool retry = false;  // route the net again in its new order
};

ROUTE_CORE::ROUTE_CORE(std::shared_ptr<const ROUTE_DEVICE> device)
    : m_device(std::move(device)), m_workspace(m_device->workspaces().take(m_device->size())) {}

ROUTE_CORE::~ROUTE_CORE() {
    clear();
    m_device->workspaces().give_back(std::move(m_workspace));
}

inline ROUTE_ELEMENT_STATE& ROUTE_CORE::state(uint32_t node) const { return m_workspace->state[node]; }

ROUTE_COSTS ROUTE_CORE::costs() const { return {m_device.get(), m_workspace->state.data(), m_present_factor}; }

void ROUTE_CORE::occupy(uint32_t node) {
    if (++state(node).occupancy == 2) m_shared.push_back(node);
}

void ROUTE_CORE::reserve(uint32_t node, uint32_t holder) {
    if (state(node).owner >= 0) return;
    state(node).owner = ROUTE_OWNER_RESERVED;
    m_holders[node] = holder;
}

void ROUTE_CORE::reserve_register_site(uint32_t node, uint32_t holder) {
    reserve(node, holder);
    if (!state(node).register_site) m_register_sites.push_back(node);
    state(node).register_site = 1;
}

int ROUTE_CORE::add_net(ROUTE_CORE_NET spec) {
    const int index = static_cast<int>(m_nets.size());
    NET& net = m_nets.emplace_back();
    net.spec = std::move(spec);
    const auto claim = [&](uint32_t node) {
        if (state(node).owner == ROUTE_OWNER_FREE) state(node).owner = index;
    };
    if (net.spec.source.in_tree) claim(net.spec.source.node);
    for (const ROUTE_CORE_SINK& sink : net.spec.sinks) claim(sink.target);
    for (size_t i = 0; i < net.spec.existing.size(); ++i) {
        ROUTE_TREE_NODE node = net.spec.existing[i];
        if (node.parent >= static_cast<int32_t>(i)) throw std::invalid_argument("existing routing lists a child before its parent");
        node.delay = m_device->delay(node.node);
        if (node.parent >= 0) node.delay += net.tree[static_cast<size_t>(node.parent)].delay;
        node.existing = true;
        net.index_of.emplace(node.node, static_cast<int32_t>(net.tree.size()));
        net.tree.push_back(node);
        claim(node.node);
        occupy(node.node);
    }
    net.sinks.resize(net.spec.sinks.size());
    net.order.resize(net.spec.sinks.size());
    std::iota(net.order.begin(), net.order.end(), size_t{0});
    return index;
}

// Every element whose state a net, a reservation or a round changed is known, so only those are
// set back.
void ROUTE_CORE::clear() {
    for (const NET& net : m_nets) {
        for (const ROUTE_TREE_NODE& node : net.tree) state(node.node) = {};
        state(net.spec.source.node).owner = ROUTE_OWNER_FREE;
        for (const ROUTE_CORE_SINK& sink : net.spec.sinks) state(sink.target).owner = ROUTE_OWNER_FREE;
    }
    for (const auto& [node, holder] : m_holders) state(node).owner = ROUTE_OWNER_FREE;
    for (uint32_t node : m_history_nodes) state(node).history = 0.0f;
    for (uint32_t node : m_register_sites) state(node).register_site = 0;
    m_holders.clear();
    m_history_nodes.clear();
    m_register_sites.clear();
    m_shared.clear();
    m_nets.clear();
}

void ROUTE_CORE::clear_new_routing(NET& net) {
    while (!net.tree.empty() && !net.tree.back().existing) {
        --state(net.tree.back().node).occupancy;
        net.index_of.erase(net.tree.back().node);
        net.tree.pop_back();
    }
    std::fill(net.sinks.begin(), net.sinks.end(), ROUTE_SINK_RESULT{});
}

void ROUTE_CORE::add_to_tree(NET& net, const std::vector<uint32_t>& chain, int32_t attach, int sink) {
    int32_t parent = attach;
    for (uint32_t node : chain) {
        ROUTE_TREE_NODE entry{node, parent, m_device->delay(node), false};
        if (parent >= 0) entry.delay += net.tree[static_cast<size_t>(parent)].delay;
        parent = static_cast<int32_t>(net.tree.size());
        net.index_of.emplace(node, parent);
        net.tree.push_back(entry);
        occupy(node);
    }
    ROUTE_SINK_RESULT& result = net.sinks[static_cast<size_t>(sink)];
    result.routed = true;
    result.tree_index = parent;
    result.delay = net.tree[static_cast<size_t>(parent)].delay;
}

// A path may start at the net's source (below the terminal) until the source is in the tree, and
// at any element of the tree; an element that drives as many elements as its limit allows, or
// that a register sits on, is no branching point.
std::vector<ROUTE_SEED> ROUTE_CORE::seeds_of(const NET& net) const {
    std::vector<ROUTE_SEED> seeds;
    const ROUTE_SOURCE& source = net.spec.source;
    const ROUTE_FANOUT_ROOM room(*m_device, source, net.tree);
    if ((!source.in_tree || net.tree.empty()) && room.source_has_room())
        seeds.push_back({source.node, -1, source.in_tree ? m_device->delay(source.node) : ROUTE_DELAY{}, source.in_tree});
    for (size_t t = 0; t < net.tree.size(); ++t)
        if (room.tree_element_has_room(t) && !state(net.tree[t].node).register_site) seeds.push_back({net.tree[t].node, static_cast<int32_t>(t), net.tree[t].delay, false});
    return seeds;
}

void ROUTE_CORE::route_net(int index, NET& net, int margin) {
    const ROUTE_COSTS costs = this->costs();
    ROUTE_SEARCH& search = m_workspace->search;
    for (const size_t s : net.order) {
        const ROUTE_CORE_SINK& sink = net.spec.sinks[s];
        ROUTE_SINK_RESULT& result = net.sinks[s];
        if (auto known = net.index_of.find(sink.target); known != net.index_of.end()) {
            result = {true, false, known->second, net.tree[static_cast<size_t>(known->second)].delay};
            result.bounds_met = result.delay.min >= sink.min_delay && result.delay.max <= sink.max_delay;
            continue;
        }
        const std::vector<ROUTE_SEED> seeds = seeds_of(net);
        const bool relaxed = sink.criticality == 0.0f || (sink.relaxed && sink.criticality < RELAXED_CRITICALITY);
        const bool unbounded = sink.min_delay == 0 && sink.max_delay == INT_MAX;
        const std::vector<ROUTE_SEED> near =
            relaxed && unbounded && seeds.size() > LARGE_TREE ? seeds_near(seeds, sink.target) : std::vector<ROUTE_SEED>{};
        // A sink that asks for delay alone gets the fastest path of the die, not of a box.
        const int sink_margin = sink.criticality >= 1.0f ? -1 : margin;
        ROUTE_QUERY query{index, sink.target, sink.min_delay, sink.max_delay, sink.criticality, true, sink_margin, nullptr, relaxed};
        const std::vector<ROUTE_SEED>& starts = near.empty() ? seeds : near;
        std::optional<ROUTE_FOUND> found = search.cheapest(costs, starts, query);
        // A sink the box cannot reach (the wires into it may start outside) is searched for in
        // wider boxes before the whole die: on a large die a search of the die is costly.
        while (!found && query.margin >= 0) {
            query.margin = query.margin < LARGEST_WIDENED_MARGIN ? (query.margin + 1) * MARGIN_WIDENING : -1;
            found = search.cheapest(costs, starts, query);
        }
        if (!found && !near.empty()) found = search.cheapest(costs, seeds, query);
        bool met = found.has_value();
        if (!found && sink.max_delay != INT_MAX) {
            query.bound_max = false;  // the bound cannot be met: the fastest path is the closest
            query.criticality = std::max(sink.criticality, UNMET_BOUND_CRITICALITY);
            found = search.cheapest(costs, seeds, query);
        }
        if (!found) continue;
        if (met && found->delay.min < sink.min_delay) {
            const int32_t missing = sink.min_delay - found->delay.min;
            query.margin = FIRST_MARGIN + missing / std::max(1, 2 * m_device->delay_per_tile());
            std::optional<ROUTE_FOUND> detour;
            for (int widening = 0; !detour && widening <= DETOUR_WIDENINGS; ++widening, query.margin *= 2)
                detour = search.detour(costs, seeds, query);
            if (detour) found = std::move(detour);
            else met = false;
        }
        add_to_tree(net, found->chain, found->attach, static_cast<int>(s));
        result.bounds_met = met;
    }
    net.retry = !net.reordered && has_unrouted_sink(net);
    if (net.retry) {
        std::stable_partition(net.order.begin(), net.order.end(), [&](size_t s) { return !net.sinks[s].routed; });
        net.reordered = true;
    }
}

bool ROUTE_CORE::has_unrouted_sink(const NET& net) {
    return std::any_of(net.sinks.begin(), net.sinks.end(), [](const ROUTE_SINK_RESULT& s) { return !s.routed; });
}

bool ROUTE_CORE::needs_rerouting(const NET& net) const { return net.retry || uses_shared_element(net); }

std::vector<ROUTE_SEED> ROUTE_CORE::seeds_near(const std::vector<ROUTE_SEED>& seeds, uint32_t target) const {
    const auto distance = [&](const ROUTE_SEED& seed) { return m_device->tiles_between(seed.node, target); };
    int nearest = INT_MAX;
    for (const ROUTE_SEED& seed : seeds) nearest = std::min(nearest, distance(seed));
    std::vector<ROUTE_SEED> near;
    for (const ROUTE_SEED& seed : seeds)
        if (distance(seed) <= nearest + NEAR_SEED_SLACK) near.push_back(seed);
    return near;
}

bool ROUTE_CORE::uses_shared_element(const NET& net) const {
    return std::any_of(net.tree.begin(), net.tree.end(), [&](const ROUTE_TREE_NODE& n) { return state(n.node).occupancy > 1; });
}

// The list is kept sorted and pruned in place: elements still shared are found again next round.
const std::vector<uint32_t>& ROUTE_CORE::shared_elements() {
    std::sort(m_shared.begin(), m_shared.end());
    m_shared.erase(std::unique(m_shared.begin(), m_shared.end()), m_shared.end());
    std::erase_if(m_shared, [&](uint32_t node) { return state(node).occupancy < 2; });
    return m_shared;
}

void ROUTE_CORE::mark_nets_near(const std::vector<uint32_t>& elements, std::vector<uint8_t>& pending) const {
    std::vector<uint32_t> tiles;
    const auto tile = [&](uint32_t node) { return uint32_t(m_device->y(node)) << 16 | uint32_t(m_device->x(node)); };
    for (uint32_t node : elements) tiles.push_back(tile(node));
    std::sort(tiles.begin(), tiles.end());
    for (size_t i = 0; i < m_nets.size(); ++i) {
        const std::vector<ROUTE_TREE_NODE>& tree = m_nets[i].tree;
        if (std::any_of(tree.begin(), tree.end(), [&](const ROUTE_TREE_NODE& n) {
                return !n.existing && std::binary_search(tiles.begin(), tiles.end(), tile(n.node));
            }))
            pending[i] = 1;
    }
}

bool ROUTE_CORE::route(const ROUTE_CORE_OPTIONS& options, const std::function<void(ROUTE_CORE&)>& between_rounds) {
    m_present_factor = PRESENT_FACTOR_START;
    m_net_routings = 0;
    std::vector<uint8_t> pending(m_nets.size(), 1);
    size_t fewest_shared = SIZE_MAX;
    int stalled = 0;
    const int rounds = std::max(1, options.max_rounds);
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < m_nets.size(); ++i) {
            if (!pending[i]) continue;
            clear_new_routing(m_nets[i]);
            route_net(static_cast<int>(i), m_nets[i], FIRST_MARGIN + round);
            ++m_net_routings;
        }
        bool unfinished = false;
        for (size_t i = 0; i < m_nets.size(); ++i) {
            pending[i] = needs_rerouting(m_nets[i]);
            unfinished = unfinished || pending[i];
        }
        if (!unfinished) break;
        const std::vector<uint32_t>& shared = shared_elements();
        for (uint32_t node : shared) {
            if (state(node).history == 0.0f) m_history_nodes.push_back(node);
            state(node).history += HISTORY_STEP * float(state(node).occupancy - 1);
        }
        if (shared.size() < fewest_shared) {
            fewest_shared = shared.size();
            stalled = 0;
        } else if (++stalled == STALLED_ROUNDS) {
            mark_nets_near(shared, pending);
            stalled = 0;
        }
        m_present_factor *= PRESENT_FACTOR_GROWTH;
        if (between_rounds && round + 1 < rounds) between_rounds(*this);
    }
    return std::none_of(m_nets.begin(), m_nets.end(), [&](const NET& net) { return uses_shared_element(net) || has_unrouted_sink(net); });
}

const std::vector<ROUTE_TREE_NODE>& ROUTE_CORE::tree(int net) const { return m_nets[static_cast<size_t>(net)].tree; }

const ROUTE_SINK_RESULT& ROUTE_CORE::sink_result(int net, int sink) const {
    return m_nets[static_cast<size_t>(net)].sinks[static_cast<size_t>(sink)];
}

std::vector<uint32_t> ROUTE_CORE::path(int net, int sink) const {
    const NET& n = m_nets[static_cast<size_t>(net)];
    std::vector<uint32_t> elements;
    for (int32_t at = n.sinks[static_cast<size_t>(sink)].tree_index; at >= 0; at = n.tree[static_cast<size_t>(at)].parent)
        elements.push_back(n.tree[static_cast<size_t>(at)].node);
    std::reverse(elements.begin(), elements.end());
    return elements;
}

void ROUTE_CORE::set_criticality(int net, int sink, float criticality) {
    m_nets[static_cast<size_t>(net)].spec.sinks[static_cast<size_t>(sink)].criticality = criticality;
}

size_t ROUTE_CORE::net_count() const { return m_nets.size(); }

bool ROUTE_CORE::is_congested(int net) const { return uses_shared_element(m_nets[static_cast<size_t>(net)]); }

std::vector<uint32_t> ROUTE_CORE::blocking_holders(int net, int sink, const std::function<bool(uint32_t)>& may_cross) {
    const NET& n = m_nets[static_cast<size_t>(net)];
    const ROUTE_CORE_SINK& spec = n.spec.sinks[static_cast<size_t>(sink)];
    const std::function<bool(uint32_t)> crossable = [&](uint32_t node) { return may_cross(m_holders.at(node)); };
    const std::vector<ROUTE_SEED> seeds = seeds_of(n);
    const ROUTE_QUERY query{net, spec.target, 0, INT32_MAX, 1.0f, false, -1, &crossable, false};
    std::vector<uint32_t> holders;
    if (std::optional<ROUTE_FOUND> found = m_workspace->search.cheapest(costs(), seeds, query)) {
        for (uint32_t node : found->chain)
            if (state(node).owner == ROUTE_OWNER_RESERVED) holders.push_back(m_holders.at(node));
    }
    std::sort(holders.begin(), holders.end());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    return holders;
}
