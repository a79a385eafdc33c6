#include "fitter/route/fitter_route_core.h"

#include "fitter/route/fitter_route_fanout.h"
#include "fitter/route/fitter_route_order.h"
#include "fitter/route/fitter_route_tree_index.h"
#include "fitter/route/fitter_route_workspace.h"
#include "parallel_hand_off.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace {

// Without a round limit of the caller's: this many rounds, one more for every so many nets, at
// most the largest.
constexpr int BASE_ROUNDS = 40;
constexpr size_t NETS_PER_EXTRA_ROUND = 1000;
constexpr int MOST_ROUNDS = 100;
constexpr float PRESENT_FACTOR_START = 0.5f;
constexpr float PRESENT_FACTOR_GROWTH = 1.6f;
constexpr float HISTORY_STEP = 1.0f;
static_assert(HISTORY_STEP == float(int(HISTORY_STEP)), "ROUTE_HISTORY keeps whole numbers of nets");
// Searches keep to the box of their net and target widened by this many tiles, one more each
// round, as later rounds route around congestion. A sink with no path there searches boxes whose
// margin grows by this factor, beyond the largest margin the die.
constexpr int FIRST_MARGIN = 3;
constexpr int MARGIN_WIDENING = 4;
constexpr int LARGEST_WIDENED_MARGIN = 64;
// A search for an unbounded sink below one half of criticality starts from the elements of a large
// tree that may lead near its target: those within this radius of it, counted beyond the tiles
// their fanouts reach (the radius grows by the factor until one has room to branch); from every
// element, each search of a net with many sinks would cost as much as its whole tree. A sink that
// weighs congestion alone starts from the nearest of those (within this many tiles more than the
// nearest).
constexpr size_t LARGE_TREE = 64;
constexpr int NEAR_RADIUS = 8;
constexpr int NEAR_RADIUS_GROWTH = 4;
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
// Those searches price the nets already on an element this many times as high as other searches
// do: such sinks give way to one another and to the critical sinks from the first round on, so far
// fewer elements end a round shared and far fewer sinks are routed again, while the critical sinks
// keep to their fast paths.
constexpr float RELAXED_PRESENT_WEIGHT = 8.0f;
// A round of this many nets or more routes them in the spread order of their regions; a smaller
// one, whose few nets leave little to share among cores, keeps net order, and with it the routes
// of small designs.
constexpr size_t SPREAD_FROM_NETS = 1024;
// In such a round the nets with a sink this critical (on or next to the worst paths) take their
// turns first: they get the lowest levels, routed before the congestion that the round's other
// nets leave around them.
constexpr float FIRST_TURN_CRITICALITY = 0.98f;
// A net of this many sinks (a clock net) takes its turn after the round's other nets: its region
// covers most of the die and its routing takes long, so every net after it would wait for it with
// the cores idle, while last it runs beside the last of the others.
constexpr size_t LAST_TURN_SINKS = 1024;
// The first round of a routing large enough for several threads routes its wide nets apart (whose
// regions keep to boxes of at least this share of the die, and too few sinks for windows) before
// the others: each against the congestion state as the round found it, all at once, their new
// elements entering the state in net order once all are done. Routed in turn, their long searches
// kept every later net around them waiting, and as they overlap one another over most of the die
// they ran one after another while the other cores idled. What they share, the later rounds
// negotiate; the round's other nets see them all. Nets of many sinks keep their turns: their
// windows spread them over the cores already.
constexpr size_t WIDE_REGION_PARTS = 10;  // a region of a tenth of the die or more

// A net with this many sinks to route or more, within its region, searches for them in windows of
// this many sinks at once (route_in_windows). Fixed numbers, so that the routes are the same for
// every thread count.
constexpr size_t WINDOWS_FROM_SINKS = 64;
constexpr size_t SINK_WINDOW = 16;
// A helper's sparse labels that grew past this many elements in one search go back after it, so
// that the helpers' labels stay a few megabytes however large a search they once served.
constexpr size_t HELPER_LABELS_KEPT = size_t(1) << 15;

// What a round routes again of a net: nothing, the sinks whose paths pass a shared element (every
// sink the first round), or those and the sinks whose paths pass a tile of the shared elements.
enum REROUTE : uint8_t { REROUTE_NONE, REROUTE_CONGESTED, REROUTE_CROWDED };

}  // namespace

struct ROUTE_CORE::NET {
    ROUTE_CORE_NET spec;
    std::vector<ROUTE_TREE_NODE> tree;
    std::vector<ROUTE_SINK_RESULT> sinks;
    std::vector<float> searched_with;  // per sink: the criticality of its path's search
    // Its sinks' targets, each with its sink, sorted; and by sink the tree index of its target
    // (-1: not in the tree), so that a target reached on another sink's path counts as routed.
    std::vector<std::pair<uint32_t, uint32_t>> targets;
    std::vector<int32_t> target_index;
    // The order its sinks are routed in. Sinks left unrouted go first once, before the net's tree
    // fills the branching points that reach them; if that fails too the order stays.
    std::vector<size_t> order;
    bool reordered = false;
    bool retry = false;  // route the net again in its new order
    size_t next_turn = 0;  // the position in `order` of the sink its routing takes next
    bool beyond_region = false;  // a sink found no path within the net's region this round
    std::vector<uint32_t> newly_shared;  // elements it made shared this round
    bool apart = false;  // routed apart: its new elements enter the congestion state afterwards
    bool own_labels = false;  // its thread searches on labels of its own
};

// One thread's search and what its routing of one net after another reuses.
struct ROUTE_CORE::NET_ROUTER {
    NET_ROUTER(const ROUTE_DEVICE& device, ROUTE_SEARCH_LABELS& labels)
        : search(labels), room(device), own_labels(std::make_unique<ROUTE_SEARCH_LABELS>(device.size(), true)), own_search(*own_labels) {}
    ROUTE_SEARCH search;
    ROUTE_FANOUT_ROOM room;  // of the net being routed
    SEED_LISTS seeds;
    // Sparse labels and a search over them, for the sinks of another thread's net it helps with.
    std::unique_ptr<ROUTE_SEARCH_LABELS> own_labels;
    ROUTE_SEARCH own_search;
};

// A router for each thread that routes nets, kept for every round of a routing.
struct ROUTE_CORE::NET_ROUTERS : tbb::enumerable_thread_specific<NET_ROUTER> {
    using tbb::enumerable_thread_specific<NET_ROUTER>::enumerable_thread_specific;
};

ROUTE_CORE::ROUTE_CORE(std::shared_ptr<const ROUTE_DEVICE> device)
    : m_device(std::move(device)), m_workspace(m_device->workspaces().take(m_device->size())) {}

// The pool zeroes the whole state array when it takes the workspace back, so the elements' states
// need no setting back one by one: only the nets' storage goes.
ROUTE_CORE::~ROUTE_CORE() {
    drop_nets();
    m_device->workspaces().give_back(std::move(m_workspace));
}

inline ROUTE_ELEMENT_STATE& ROUTE_CORE::state(uint32_t node) const { return m_workspace->state[node]; }

ROUTE_COSTS ROUTE_CORE::costs(bool relaxed) const {
    return {m_device.get(), m_workspace->state.data(), relaxed ? m_present_factor * RELAXED_PRESENT_WEIGHT : m_present_factor};
}

void ROUTE_CORE::occupy(NET& net, uint32_t node) {
    if (net.apart) return;
    if (++state(node).occupancy == 2) net.newly_shared.push_back(node);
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

void ROUTE_CORE::release(uint32_t node) {
    if (state(node).owner != ROUTE_OWNER_RESERVED) return;
    state(node).owner = ROUTE_OWNER_FREE;
    m_holders.erase(node);
}

int ROUTE_CORE::add_net(ROUTE_CORE_NET spec) {
    const int index = static_cast<int>(m_nets.size());
    NET& net = m_nets.emplace_back();
    net.spec = std::move(spec);
    const auto claim = [&](uint32_t node) {
        if (state(node).owner == ROUTE_OWNER_FREE) state(node).owner = index;
    };
    if (net.spec.source.in_tree) claim(net.spec.source.node);
    net.targets.reserve(net.spec.sinks.size());
    for (size_t s = 0; s < net.spec.sinks.size(); ++s) {
        claim(net.spec.sinks[s].target);
        net.targets.emplace_back(net.spec.sinks[s].target, uint32_t(s));
    }
    std::sort(net.targets.begin(), net.targets.end());
    net.target_index.assign(net.spec.sinks.size(), -1);
    const bool moves = net.spec.existing_moves;
    for (size_t i = 0; i < net.spec.existing.size(); ++i) {
        ROUTE_TREE_NODE node = net.spec.existing[i];
        if (node.parent >= static_cast<int32_t>(i)) throw std::invalid_argument("existing routing lists a child before its parent");
        node.delay = m_device->delay(node.node);
        if (node.parent >= 0) node.delay += net.tree[static_cast<size_t>(node.parent)].delay;
        node.existing = !moves;
        note_in_tree(net, node.node, static_cast<int32_t>(net.tree.size()));
        net.tree.push_back(node);
        if (!moves) claim(node.node);
        occupy(net, node.node);
    }
    net.sinks.resize(net.spec.sinks.size());
    net.searched_with.resize(net.spec.sinks.size());
    // Routing that may move holds its sinks' paths as an earlier round's would.
    for (size_t s = 0; moves && s < net.sinks.size(); ++s) {
        const int32_t at = net.target_index[s];
        if (at < 0) continue;
        const ROUTE_CORE_SINK& sink = net.spec.sinks[s];
        const ROUTE_DELAY delay = net.tree[size_t(at)].delay;
        net.sinks[s] = {true, delay.min >= sink.min_delay && delay.max <= sink.max_delay, at, delay};
        net.searched_with[s] = sink.criticality;
    }
    net.order.resize(net.spec.sinks.size());
    std::iota(net.order.begin(), net.order.end(), size_t{0});
    return index;
}

void ROUTE_CORE::add_nets(std::vector<ROUTE_CORE_NET> nets) {
    par::parallel_for(size_t(0), nets.size(), [&](size_t n) {
        const ROUTE_CORE_NET& net = nets[n];
        if (net.source.in_tree) m_workspace->state.back(net.source.node);
        for (const ROUTE_CORE_SINK& sink : net.sinks) m_workspace->state.back(sink.target);
        for (const ROUTE_TREE_NODE& node : net.existing) m_workspace->state.back(node.node);
    });
    for (ROUTE_CORE_NET& net : nets) add_net(std::move(net));
}

// Every element whose state a net, a reservation or a round changed is known, so only those are
// set back.
void ROUTE_CORE::clear() {
    clear_nets();
    for (const auto& [node, holder] : m_holders) state(node).owner = ROUTE_OWNER_FREE;
    for (uint32_t node : m_register_sites) state(node).register_site = 0;
    m_holders.clear();
    m_register_sites.clear();
}

// With every net gone no element is occupied; an element a net took stays reserved when it was.
void ROUTE_CORE::clear_nets() {
    const auto drop = [this](uint32_t node) {
        ROUTE_ELEMENT_STATE& element = state(node);
        element.occupancy = 0;
        if (element.owner >= 0) element.owner = ROUTE_OWNER_FREE;
    };
    for (const NET& net : m_nets) {
        for (const ROUTE_TREE_NODE& node : net.tree) drop(node.node);
        drop(net.spec.source.node);
        for (const ROUTE_CORE_SINK& sink : net.spec.sinks) drop(sink.target);
    }
    for (uint32_t node : m_history_nodes) state(node).history = 0.0f;
    drop_nets();
}

// A large routing's trees were allocated on many threads; they are freed on many too, not in one
// serial pass over every net.
void ROUTE_CORE::drop_nets() {
    par::parallel_for(size_t(0), m_nets.size(), [this](size_t n) { m_nets[n] = NET{}; });
    m_nets.clear();
    m_history_nodes.clear();
    m_shared.clear();
}

void ROUTE_CORE::clear_new_routing(NET& net) {
    while (!net.tree.empty() && !net.tree.back().existing) {
        --state(net.tree.back().node).occupancy;
        net.tree.pop_back();
    }
    for (int32_t& at : net.target_index)
        if (at >= static_cast<int32_t>(net.tree.size())) at = -1;
    std::fill(net.sinks.begin(), net.sinks.end(), ROUTE_SINK_RESULT{});
}

// Parents come before their children, so one pass finds the tree elements below a torn-up one and
// one pass up from each sink that stays finds what it needs.
void ROUTE_CORE::clear_congested_routing(NET& net, bool crowded_tiles_too) {
    const size_t size = net.tree.size();
    std::vector<uint8_t> congested(size, 0), kept(size, 0);
    const auto torn_up = [&](const ROUTE_TREE_NODE& node) {
        if (node.existing) return false;
        return state(node.node).occupancy > 1 ||
               (crowded_tiles_too && std::binary_search(m_crowded_tiles.begin(), m_crowded_tiles.end(), tile_of(node.node)));
    };
    for (size_t t = 0; t < size; ++t) {
        const ROUTE_TREE_NODE& node = net.tree[t];
        kept[t] = node.existing;
        congested[t] = torn_up(node) || (node.parent >= 0 && congested[size_t(node.parent)]);
    }
    for (size_t s = 0; s < net.sinks.size(); ++s) {
        ROUTE_SINK_RESULT& sink = net.sinks[s];
        if (!sink.routed || congested[size_t(sink.tree_index)]) {
            sink = {};
            continue;
        }
        for (int32_t at = sink.tree_index; at >= 0 && !kept[size_t(at)]; at = net.tree[size_t(at)].parent) kept[size_t(at)] = 1;
    }
    std::vector<int32_t> moved_to(size, -1);
    size_t count = 0;
    for (size_t t = 0; t < size; ++t) {
        ROUTE_TREE_NODE node = net.tree[t];
        if (!kept[t]) {
            --state(node.node).occupancy;
            continue;
        }
        if (node.parent >= 0) node.parent = moved_to[size_t(node.parent)];
        moved_to[t] = int32_t(count);
        net.tree[count++] = node;
    }
    net.tree.resize(count);
    for (int32_t& at : net.target_index)
        if (at >= 0) at = moved_to[size_t(at)];
    for (ROUTE_SINK_RESULT& sink : net.sinks)
        if (sink.routed) sink.tree_index = moved_to[size_t(sink.tree_index)];
}

// A target keeps the first tree index that holds it.
void ROUTE_CORE::note_in_tree(NET& net, uint32_t node, int32_t index) {
    auto at = std::lower_bound(net.targets.begin(), net.targets.end(), std::pair<uint32_t, uint32_t>{node, 0});
    for (; at != net.targets.end() && at->first == node; ++at)
        if (net.target_index[at->second] < 0) net.target_index[at->second] = index;
}

void ROUTE_CORE::add_to_tree(NET& net, const std::vector<uint32_t>& chain, int32_t attach, int sink) {
    int32_t parent = attach;
    for (uint32_t node : chain) {
        ROUTE_TREE_NODE entry{node, parent, m_device->delay(node), false};
        if (parent >= 0) entry.delay += net.tree[static_cast<size_t>(parent)].delay;
        parent = static_cast<int32_t>(net.tree.size());
        note_in_tree(net, node, parent);
        net.tree.push_back(entry);
        occupy(net, node);
    }
    ROUTE_SINK_RESULT& result = net.sinks[static_cast<size_t>(sink)];
    result.routed = true;
    result.tree_index = parent;
    result.delay = net.tree[static_cast<size_t>(parent)].delay;
}

// A path may start at the net's source (below the terminal) until the source is in the tree, and
// at any element of the tree; an element that drives as many elements as its limit allows, or
// that a register sits on, is no branching point.
void ROUTE_CORE::seeds_of(const NET& net, const ROUTE_FANOUT_ROOM& room, std::vector<ROUTE_SEED>& seeds,
                          const std::vector<size_t>* among) const {
    seeds.clear();
    const ROUTE_SOURCE& source = net.spec.source;
    if ((!source.in_tree || net.tree.empty()) && room.source_has_room())
        seeds.push_back({source.node, -1, source.in_tree ? m_device->delay(source.node) : ROUTE_DELAY{}, source.in_tree});
    const auto offer = [&](size_t t) {
        if (room.tree_element_has_room(t) && !state(net.tree[t].node).register_site) seeds.push_back({net.tree[t].node, static_cast<int32_t>(t), net.tree[t].delay, false});
    };
    if (among)
        for (const size_t t : *among) offer(t);
    else
        for (size_t t = 0; t < net.tree.size(); ++t) offer(t);
}

// The radius grows until some element with room lies within it; beyond the die's span every
// element does.
void ROUTE_CORE::seeds_leading_near(const NET& net, const ROUTE_FANOUT_ROOM& room, const ROUTE_TREE_INDEX& index, uint32_t target,
                                    std::vector<ROUTE_SEED>& seeds) const {
    const int span = m_device->place_info().get_num_cols() + m_device->place_info().get_num_rows();
    for (int radius = NEAR_RADIUS;; radius *= NEAR_RADIUS_GROWTH) {
        const std::vector<size_t> near = index.near(target, radius);
        seeds_of(net, room, seeds, &near);
        if (!seeds.empty() || radius > span) return;
    }
}

bool ROUTE_CORE::keeps_to_boxes(const NET& net) {
    return std::all_of(net.spec.sinks.begin(), net.spec.sinks.end(), [](const ROUTE_CORE_SINK& sink) {
        return sink.min_delay == 0 && sink.max_delay == INT_MAX && sink.criticality < 1.0f;
    });
}

ROUTE_BOX ROUTE_CORE::region_of(const NET& net, int margin) const {
    const uint32_t source = net.spec.source.node;
    ROUTE_BOX box = ROUTE_BOX::at(m_device->x(source), m_device->y(source));
    const auto cover = [&](uint32_t node) { box.cover(m_device->x(node), m_device->y(node)); };
    for (const ROUTE_CORE_SINK& sink : net.spec.sinks) cover(sink.target);
    for (const ROUTE_TREE_NODE& node : net.tree) cover(node.node);
    const DYGR_PLACE_INFO& place = m_device->place_info();
    return box.widened(margin, {0, 0, place.get_num_cols() - 1, place.get_num_rows() - 1});
}

std::optional<ROUTE_BOX> ROUTE_CORE::new_routing_box(const NET& net) const {
    std::optional<ROUTE_BOX> box;
    for (const ROUTE_TREE_NODE& node : net.tree) {
        if (node.existing) continue;
        const int x = m_device->x(node.node), y = m_device->y(node.node);
        if (box) box->cover(x, y);
        else box = ROUTE_BOX::at(x, y);
    }
    return box;
}

uint8_t ROUTE_CORE::turn_rank(const NET& net) {
    if (net.spec.sinks.size() >= LAST_TURN_SINKS) return 2;
    float most = 0;
    for (const ROUTE_CORE_SINK& sink : net.spec.sinks) most = std::max(most, sink.criticality);
    return most >= FIRST_TURN_CRITICALITY ? 0 : 1;
}

bool ROUTE_CORE::grew_critical(const NET& net) {
    for (size_t s = 0; s < net.sinks.size(); ++s)
        if (net.sinks[s].routed && net.spec.sinks[s].criticality > net.searched_with[s]) return true;
    return false;
}

// The kept paths of a net are the trunk its other sinks branch from: a trunk built while a sink
// weighed less would draw the now more critical sink onto it, so such a net is routed again whole.
// A sink that grew less critical keeps its path: it is no slower than the sink now needs.
bool ROUTE_CORE::tear_up(NET& net, uint8_t what) {
    if (net.retry || grew_critical(net)) clear_new_routing(net);
    else clear_congested_routing(net, what == REROUTE_CROWDED);
    return has_unrouted_sink(net);
}

// A sink's searches change nothing until its path is added to the tree, so a sink whose box is not
// clear is left and searched for anew when the routing goes on. A net with many sinks to search
// for within its region, in a routing large enough for several threads, waits for the whole region
// and then searches in windows (route_in_windows); whether it does is decided before its first
// sink, from the net and the routing's size alone.
bool ROUTE_CORE::route_net(int index, NET& net, int margin, NET_ROUTERS& routers, const ROUTE_BOX* region, const CLEAR& clear,
                           const SHARE& share) {
    NET_ROUTER& router = routers.local();
    ROUTE_FANOUT_ROOM& room = router.room;
    room.start(net.spec.source, net.tree);
    ROUTE_TREE_INDEX tree_index(*m_device);
    if (m_windows && region && net.next_turn == 0 &&
        size_t(std::count_if(net.sinks.begin(), net.sinks.end(), [](const ROUTE_SINK_RESULT& s) { return !s.routed; })) >=
            WINDOWS_FROM_SINKS) {
        if (!clear(*region)) return false;
        route_in_windows(index, net, margin, routers, *region, tree_index, share);
        return true;
    }
    for (; net.next_turn < net.order.size(); ++net.next_turn) {
        const size_t s = net.order[net.next_turn];
        if (net.sinks[s].routed) continue;  // kept from the last round
        net.searched_with[s] = net.spec.sinks[s].criticality;
        if (take_target_in_tree(net, s)) continue;
        room.grow(net.tree);
        const SINK_SEARCH found =
            search_sink(index, net, s, margin, net.own_labels ? router.own_search : router.search, room, router.seeds, tree_index, region, clear);
        if (found.refused) return false;
        settle_sink(net, s, found, region != nullptr);
    }
    return true;
}

bool ROUTE_CORE::take_target_in_tree(NET& net, size_t s) {
    const int32_t known = net.target_index[s];
    if (known < 0) return false;
    const ROUTE_CORE_SINK& sink = net.spec.sinks[s];
    ROUTE_SINK_RESULT& result = net.sinks[s];
    result = {true, false, known, net.tree[static_cast<size_t>(known)].delay};
    result.bounds_met = result.delay.min >= sink.min_delay && result.delay.max <= sink.max_delay;
    return true;
}

void ROUTE_CORE::settle_sink(NET& net, size_t s, const SINK_SEARCH& found, bool in_region) {
    if (!found.path) {
        if (in_region) net.beyond_region = true;
        return;
    }
    add_to_tree(net, found.path->chain, found.path->attach, static_cast<int>(s));
    net.sinks[s].bounds_met = found.met;
}

// The room has taken in the net's tree; a large tree the tree index takes in here (a no-op when
// the window's searches share it: it took the tree in before them).
ROUTE_CORE::SINK_SEARCH ROUTE_CORE::search_sink(int index, const NET& net, size_t s, int margin, ROUTE_SEARCH& search,
                                                const ROUTE_FANOUT_ROOM& room, SEED_LISTS& lists, ROUTE_TREE_INDEX& tree_index,
                                                const ROUTE_BOX* region, const CLEAR& clear) const {
    std::vector<ROUTE_SEED>& every = lists.every;
    std::vector<ROUTE_SEED>& near = lists.near;
    const ROUTE_CORE_SINK& sink = net.spec.sinks[s];
    const bool relaxed = sink.criticality == 0.0f || (sink.relaxed && sink.criticality < RELAXED_CRITICALITY);
    const bool unbounded = sink.min_delay == 0 && sink.max_delay == INT_MAX;
    const ROUTE_COSTS costs = this->costs(relaxed);
    // Every seed of the tree, made only when needed: on a large tree, searches for unbounded
    // sinks below one half of criticality start from the elements that may lead near the
    // target, and those of congestion alone from the nearest of them. A critical sink may
    // branch best near the source, far from its target.
    bool every_made = false;
    const auto seeds = [&]() -> const std::vector<ROUTE_SEED>& {
        if (!every_made) seeds_of(net, room, every);
        every_made = true;
        return every;
    };
    near.clear();
    const bool large_tree = net.tree.size() > LARGE_TREE;
    if (large_tree) tree_index.grow(net.tree);
    if (unbounded && sink.criticality < RELAXED_CRITICALITY && large_tree) {
        seeds_leading_near(net, room, tree_index, sink.target, near);
        if (relaxed) keep_seeds_near(near, sink.target);
    }
    // A sink that asks for delay alone gets the fastest path of the die, not of a box.
    const int sink_margin = sink.criticality >= 1.0f ? -1 : margin;
    ROUTE_QUERY query{index, sink.target, sink.min_delay, sink.max_delay, sink.criticality, true, sink_margin, nullptr, relaxed, region, &net.tree,
                     large_tree ? &tree_index.members() : nullptr, net.apart};
    const std::vector<ROUTE_SEED>& starts = near.empty() ? seeds() : near;
    if (!clear(search.box_of(costs, starts, query, query.margin))) return {true, std::nullopt, false};
    std::optional<ROUTE_FOUND> found = search.cheapest(costs, starts, query);
    // Every search after the first keeps to the region.
    if ((!found || found->delay.min < sink.min_delay) && !clear(search.box_of(costs, starts, query, -1))) return {true, std::nullopt, false};
    // A sink the box cannot reach (the wires into it may start outside) is searched for in
    // wider boxes before the whole die: on a large die a search of the die is costly. Within
    // a region, the region is the widest box.
    if (!found && region && search.box_of(costs, starts, query, query.margin) != *region) {
        query.margin = -1;
        found = search.cheapest(costs, starts, query);
    }
    while (!found && query.margin >= 0 && !region) {
        query.margin = query.margin < LARGEST_WIDENED_MARGIN ? (query.margin + 1) * MARGIN_WIDENING : -1;
        found = search.cheapest(costs, starts, query);
    }
    if (!found && !near.empty()) found = search.cheapest(costs, seeds(), query);
    bool met = found.has_value();
    if (!found && sink.max_delay != INT_MAX) {
        query.bound_max = false;  // the bound cannot be met: the fastest path is the closest
        query.criticality = std::max(sink.criticality, UNMET_BOUND_CRITICALITY);
        found = search.cheapest(costs, seeds(), query);
    }
    if (!found) return {};
    if (met && found->delay.min < sink.min_delay) {
        const int32_t missing = sink.min_delay - found->delay.min;
        query.margin = FIRST_MARGIN + missing / std::max(1, 2 * m_device->delay_per_tile());
        std::optional<ROUTE_FOUND> detour;
        for (int widening = 0; !detour && widening <= DETOUR_WIDENINGS; ++widening, query.margin *= 2)
            detour = search.detour(costs, seeds(), query);
        if (detour) found = std::move(detour);
        else met = false;
    }
    return {false, std::move(found), met};
}

// The sinks of a window are searched for against the tree as the window found it, on the workers
// that have no net of their own (`share`), with sparse labels of their own beside the searches of
// the net's thread. Their paths join the tree in the net's order; a path that passes an element
// the window's earlier paths took, or leaves the tree where there is no room left, is searched for
// again (as is a sink found no path once the tree grew): first in the next window, beside its new
// sinks, and at once on the net's thread when it fails to join a second time. Windows are cut by
// the net's order alone, so the routes are those of every thread count.
void ROUTE_CORE::route_in_windows(int index, NET& net, int margin, NET_ROUTERS& routers, const ROUTE_BOX& region,
                                  ROUTE_TREE_INDEX& tree_index, const SHARE& share) {
    NET_ROUTER& router = routers.local();
    const CLEAR anywhere = [](const ROUTE_BOX&) { return true; };
    std::vector<size_t> window, carried;  // carried: sinks whose paths did not join, for the next window
    std::vector<SINK_SEARCH> found;
    std::vector<uint32_t> taken;  // elements the window's paths added, sorted
    while (net.next_turn < net.order.size() || !carried.empty()) {
        window.swap(carried);
        carried.clear();
        const size_t searched_again = window.size();  // the window's first sinks
        for (; net.next_turn < net.order.size() && window.size() < SINK_WINDOW; ++net.next_turn) {
            const size_t s = net.order[net.next_turn];
            if (net.sinks[s].routed) continue;
            net.searched_with[s] = net.spec.sinks[s].criticality;
            if (!take_target_in_tree(net, s)) window.push_back(s);
        }
        router.room.grow(net.tree);
        if (net.tree.size() > LARGE_TREE) tree_index.grow(net.tree);
        found.assign(window.size(), {});
        share(window.size(), [&](size_t w, bool helper) {
            NET_ROUTER& mine = helper ? routers.local() : router;
            found[w] = search_sink(index, net, window[w], margin, helper ? mine.own_search : mine.search, router.room, mine.seeds,
                                   tree_index, &region, anywhere);
            if (helper) mine.own_labels->release_if_above(HELPER_LABELS_KEPT);
        });
        const size_t window_start = net.tree.size();
        taken.clear();
        for (size_t w = 0; w < window.size(); ++w) {
            const size_t s = window[w];
            if (take_target_in_tree(net, s)) continue;
            if (net.tree.size() != window_start && !still_joins(net, router.room, found[w].path, taken)) {
                if (w >= searched_again) {
                    carried.push_back(s);
                    continue;
                }
                if (net.tree.size() > LARGE_TREE) tree_index.grow(net.tree);
                found[w] = search_sink(index, net, s, margin, router.search, router.room, router.seeds, tree_index, &region, anywhere);
            }
            const size_t before = net.tree.size();
            settle_sink(net, s, found[w], true);
            router.room.grow(net.tree);
            for (size_t t = before; t < net.tree.size(); ++t)
                taken.insert(std::upper_bound(taken.begin(), taken.end(), net.tree[t].node), net.tree[t].node);
        }
    }
}

bool ROUTE_CORE::still_joins(const NET& net, const ROUTE_FANOUT_ROOM& room, const std::optional<ROUTE_FOUND>& path,
                             const std::vector<uint32_t>& taken) const {
    if (!path) return false;
    if (path->attach >= 0) {
        if (!room.tree_element_has_room(size_t(path->attach))) return false;
    } else if (!((!net.spec.source.in_tree || net.tree.empty()) && room.source_has_room())) {
        return false;
    }
    return std::none_of(path->chain.begin(), path->chain.end(),
                        [&](uint32_t node) { return std::binary_search(taken.begin(), taken.end(), node); });
}

void ROUTE_CORE::settle(NET& net) {
    net.retry = !net.reordered && has_unrouted_sink(net);
    if (net.retry) {
        std::stable_partition(net.order.begin(), net.order.end(), [&](size_t s) { return !net.sinks[s].routed; });
        net.reordered = true;
    }
}

bool ROUTE_CORE::has_unrouted_sink(const NET& net) {
    return std::any_of(net.sinks.begin(), net.sinks.end(), [](const ROUTE_SINK_RESULT& s) { return !s.routed; });
}

// The trees are read against a bit per element, set for the shared ones: a tree's bits lie in
// a few cache lines, its elements' congestion states spread over many pages.
void ROUTE_CORE::mark_nets_to_reroute(const std::vector<uint32_t>& shared, std::vector<uint8_t>& pending) const {
    std::vector<bool> is_shared(shared.empty() ? 0 : m_device->size());
    for (uint32_t node : shared) is_shared[node] = true;
    par::parallel_for(size_t(0), m_nets.size(), [&](size_t i) {
        const NET& net = m_nets[i];
        const bool shares = !shared.empty() &&
                            std::any_of(net.tree.begin(), net.tree.end(), [&](const ROUTE_TREE_NODE& n) { return is_shared[n.node]; });
        pending[i] = net.retry || shares ? REROUTE_CONGESTED : REROUTE_NONE;
    });
}

void ROUTE_CORE::keep_seeds_near(std::vector<ROUTE_SEED>& seeds, uint32_t target) const {
    const auto distance = [&](const ROUTE_SEED& seed) { return m_device->tiles_between(seed.node, target); };
    int nearest = INT_MAX;
    for (const ROUTE_SEED& seed : seeds) nearest = std::min(nearest, distance(seed));
    std::erase_if(seeds, [&](const ROUTE_SEED& seed) { return distance(seed) > nearest + NEAR_SEED_SLACK; });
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

uint32_t ROUTE_CORE::tile_of(uint32_t node) const { return uint32_t(m_device->y(node)) << 16 | uint32_t(m_device->x(node)); }

void ROUTE_CORE::mark_nets_near(const std::vector<uint32_t>& elements, std::vector<uint8_t>& pending) {
    m_crowded_tiles.clear();
    for (uint32_t node : elements) m_crowded_tiles.push_back(tile_of(node));
    std::sort(m_crowded_tiles.begin(), m_crowded_tiles.end());
    par::parallel_for(size_t(0), m_nets.size(), [&](size_t i) {
        const std::vector<ROUTE_TREE_NODE>& tree = m_nets[i].tree;
        if (std::any_of(tree.begin(), tree.end(), [&](const ROUTE_TREE_NODE& n) {
                return !n.existing && std::binary_search(m_crowded_tiles.begin(), m_crowded_tiles.end(), tile_of(n.node));
            }))
            pending[i] = REROUTE_CROWDED;
    });
}

std::vector<ROUTE_RIPUP> ROUTE_CORE::tear_up_pending(const std::vector<uint8_t>& pending) {
    std::vector<ROUTE_RIPUP> ripped;
    std::vector<uint8_t> had_path;
    for (size_t i = 0; i < m_nets.size(); ++i) {
        if (pending[i] == REROUTE_NONE) continue;
        NET& net = m_nets[i];
        had_path.assign(net.sinks.size(), 0);
        for (size_t s = 0; s < net.sinks.size(); ++s) had_path[s] = net.sinks[s].routed;
        tear_up(net, pending[i]);
        for (size_t s = 0; s < net.sinks.size(); ++s)
            if (had_path[s] && net.target_index[s] < 0) ripped.push_back({int(i), int(s)});
    }
    return ripped;
}

// A net reads and changes the congestion state only within its region, which holds its tree,
// source and targets (a net with delay bounds, the die): the nets are routed in the spread order of
// their regions, the most critical nets' turns first (fitter_route_order.h; in net order in a round
// of few nets), several at once. A net tears up its routing once the nets before it are done where
// that routing lies, and searches for a sink once they are done within the search's box. A sink
// without a path in its net's region is routed afterwards, with wider boxes, one net after another
// in net order.
void ROUTE_CORE::route_round(std::vector<uint8_t>& pending, int margin, NET_ROUTERS& routers, bool torn_up_before) {
    const DYGR_PLACE_INFO& place = m_device->place_info();
    const int columns = place.get_num_cols(), rows = place.get_num_rows();
    std::vector<size_t> pending_nets;
    for (size_t i = 0; i < m_nets.size(); ++i)
        if (pending[i] != REROUTE_NONE) pending_nets.push_back(i);
    std::vector<ROUTE_BOX> pending_regions(pending_nets.size());
    std::vector<uint8_t> pending_boxed(pending_nets.size());  // its searches keep to its region
    par::parallel_for(size_t(0), pending_nets.size(), [&](size_t p) {
        const NET& net = m_nets[pending_nets[p]];
        pending_boxed[p] = keeps_to_boxes(net);
        pending_regions[p] = pending_boxed[p] ? region_of(net, margin) : ROUTE_BOX{0, 0, columns - 1, rows - 1};
    });
    std::vector<size_t> rerouted;  // the pending nets in the order they are routed, with their regions
    std::vector<ROUTE_BOX> regions;
    std::vector<uint8_t> boxed;
    std::vector<size_t> turns(pending_nets.size());
    std::iota(turns.begin(), turns.end(), size_t{0});
    if (pending_nets.size() >= SPREAD_FROM_NETS) {
        std::vector<uint8_t> ranks;
        ranks.reserve(pending_nets.size());
        for (const size_t i : pending_nets) ranks.push_back(turn_rank(m_nets[i]));
        turns = ROUTE_NET_ORDER::spread_order(pending_regions, ranks, columns, rows);
    }
    for (const size_t p : turns) {
        rerouted.push_back(pending_nets[p]);
        regions.push_back(pending_regions[p]);
        boxed.push_back(pending_boxed[p]);
    }
    std::vector<uint8_t> routed(m_nets.size(), 0);
    if (m_rounds == 0 && m_windows && rerouted.size() >= SPREAD_FROM_NETS)
        route_apart(take_wide_nets(rerouted, regions, boxed), pending, margin, routers, torn_up_before, routed);
    std::vector<uint8_t> torn_up(rerouted.size(), 0);
    ROUTE_NET_ORDER order(regions, columns, rows);
    order.run([&](size_t r) {
        const size_t i = rerouted[r];
        NET& net = m_nets[i];
        const CLEAR clear = [&](const ROUTE_BOX& box) { return order.clear(r, box); };
        const SHARE share = [&](size_t count, const std::function<void(size_t, bool)>& job) { order.share(count, job); };
        if (!torn_up[r]) {
            if (const std::optional<ROUTE_BOX> box = torn_up_before ? std::nullopt : new_routing_box(net); box && !clear(*box))
                return false;
            torn_up[r] = 1;
            if (!(torn_up_before ? has_unrouted_sink(net) : tear_up(net, pending[i]))) return true;
            routed[i] = 1;
            net.next_turn = 0;
        }
        return route_net(int(i), net, margin, routers, boxed[r] ? &regions[r] : nullptr, clear, share);
    });
    const CLEAR anywhere = [](const ROUTE_BOX&) { return true; };
    for (size_t i = 0; i < m_nets.size(); ++i) {
        NET& net = m_nets[i];
        if (net.beyond_region) {
            net.next_turn = 0;
            route_net(int(i), net, margin, routers, nullptr, anywhere, {});
        }
        net.beyond_region = false;
        if (routed[i]) {
            settle(net);
            ++m_net_routings;
        }
        m_shared.insert(m_shared.end(), net.newly_shared.begin(), net.newly_shared.end());
        net.newly_shared.clear();
    }
}

std::vector<ROUTE_CORE::WIDE_NET> ROUTE_CORE::take_wide_nets(std::vector<size_t>& nets, std::vector<ROUTE_BOX>& regions,
                                                             std::vector<uint8_t>& boxed) const {
    const DYGR_PLACE_INFO& place = m_device->place_info();
    const size_t die_area = size_t(place.get_num_cols()) * size_t(place.get_num_rows());
    std::vector<WIDE_NET> wide;
    size_t kept = 0;
    for (size_t r = 0; r < nets.size(); ++r) {
        const ROUTE_BOX& region = regions[r];
        const size_t area = size_t(region.x1 - region.x0 + 1) * size_t(region.y1 - region.y0 + 1);
        if (boxed[r] && area * WIDE_REGION_PARTS >= die_area && m_nets[nets[r]].spec.sinks.size() < WINDOWS_FROM_SINKS) {
            wide.push_back({nets[r], region});
            continue;
        }
        nets[kept] = nets[r];
        regions[kept] = region;
        boxed[kept] = boxed[r];
        ++kept;
    }
    nets.resize(kept);
    regions.resize(kept);
    boxed.resize(kept);
    return wide;
}

// On several threads a net's searches run beside other nets' searches in the same boxes, on its
// thread's own labels.
void ROUTE_CORE::route_apart(const std::vector<WIDE_NET>& wide, const std::vector<uint8_t>& pending, int margin, NET_ROUTERS& routers,
                             bool torn_up_before, std::vector<uint8_t>& routed) {
    std::vector<size_t> first_new(wide.size());  // the tree index of a net's first new element
    const bool beside_others = ROUTE_NET_ORDER::workers() > 1;
    for (size_t w = 0; w < wide.size(); ++w) {
        NET& net = m_nets[wide[w].index];
        if (!(torn_up_before ? has_unrouted_sink(net) : tear_up(net, pending[wide[w].index]))) continue;
        routed[wide[w].index] = 1;
        net.next_turn = 0;
        net.apart = true;
        net.own_labels = beside_others;
        first_new[w] = net.tree.size();
    }
    const CLEAR anywhere = [](const ROUTE_BOX&) { return true; };
    par::parallel_for(size_t(0), wide.size(), [&](size_t w) {
        NET& net = m_nets[wide[w].index];
        if (!net.apart) return;
        route_net(int(wide[w].index), net, margin, routers, &wide[w].region, anywhere, {});
        if (net.own_labels) routers.local().own_labels->release_if_above(HELPER_LABELS_KEPT);
    });
    for (size_t w = 0; w < wide.size(); ++w) {
        NET& net = m_nets[wide[w].index];
        if (!net.apart) continue;
        net.apart = net.own_labels = false;
        for (size_t t = first_new[w]; t < net.tree.size(); ++t) occupy(net, net.tree[t].node);
    }
}

bool ROUTE_CORE::route(const ROUTE_CORE_OPTIONS& options, const std::function<void(ROUTE_CORE&)>& between_rounds) {
    size_t sinks = 0;
    for (const NET& net : m_nets) sinks += net.spec.sinks.size();
    m_windows = sinks >= options.one_thread_below_sinks;
    if (m_windows) return negotiate(options, between_rounds);
    tbb::task_arena one_thread(1);
    return one_thread.execute([&] { return negotiate(options, between_rounds); });
}

bool ROUTE_CORE::negotiate(const ROUTE_CORE_OPTIONS& options, const std::function<void(ROUTE_CORE&)>& between_rounds) {
    m_present_factor = PRESENT_FACTOR_START;
    m_net_routings = 0;
    m_rounds = 0;
    std::vector<uint8_t> pending(m_nets.size(), REROUTE_CONGESTED);
    size_t fewest_shared = SIZE_MAX;
    int stalled = 0;
    NET_ROUTERS routers([&] { return NET_ROUTER(*m_device, m_workspace->labels); });
    const int rounds = options.max_rounds > 0 ? options.max_rounds
                                               : std::min(MOST_ROUNDS, BASE_ROUNDS + int(m_nets.size() / NETS_PER_EXTRA_ROUND));
    for (int round = 0; round < rounds; ++round) {
        m_workspace->labels.renew_if_worn();
        if (options.ripped_up) {
            const std::vector<ROUTE_RIPUP> ripped = tear_up_pending(pending);
            if (!ripped.empty()) options.ripped_up(*this, ripped);
        }
        route_round(pending, FIRST_MARGIN + round, routers, bool(options.ripped_up));
        ++m_rounds;
        const std::vector<uint32_t>& shared = shared_elements();
        mark_nets_to_reroute(shared, pending);
        if (std::all_of(pending.begin(), pending.end(), [](uint8_t what) { return what == REROUTE_NONE; })) break;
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
    m_expansions = 0;
    for (const NET_ROUTER& router : routers) m_expansions += router.search.expansions() + router.own_search.expansions();
    // The routing's searches are over: their label pages go back before the routing is written.
    if (options.release_labels) m_workspace->labels.release();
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

void ROUTE_CORE::set_delay_bounds(int net, int sink, int32_t min_delay, int32_t max_delay) {
    ROUTE_CORE_SINK& spec = m_nets[static_cast<size_t>(net)].spec.sinks[static_cast<size_t>(sink)];
    spec.min_delay = min_delay;
    spec.max_delay = max_delay;
}

size_t ROUTE_CORE::net_count() const { return m_nets.size(); }

bool ROUTE_CORE::is_congested(int net) const { return uses_shared_element(m_nets[static_cast<size_t>(net)]); }

std::vector<uint32_t> ROUTE_CORE::shared_now() const {
    std::vector<uint32_t> shared;
    for (const NET& net : m_nets)
        for (const ROUTE_TREE_NODE& node : net.tree)
            if (state(node.node).occupancy > 1) shared.push_back(node.node);
    std::sort(shared.begin(), shared.end());
    shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
    return shared;
}

bool ROUTE_CORE::is_in_use(uint32_t node) const { return state(node).occupancy > 0 || state(node).owner == ROUTE_OWNER_RESERVED; }

std::vector<uint32_t> ROUTE_CORE::blocking_holders(int net, int sink, const std::function<bool(uint32_t)>& may_cross) {
    const NET& n = m_nets[static_cast<size_t>(net)];
    const ROUTE_CORE_SINK& spec = n.spec.sinks[static_cast<size_t>(sink)];
    const std::function<bool(uint32_t)> crossable = [&](uint32_t node) { return may_cross(m_holders.at(node)); };
    std::vector<ROUTE_SEED> seeds;
    seeds_of(n, ROUTE_FANOUT_ROOM(*m_device, n.spec.source, n.tree), seeds);
    const ROUTE_QUERY query{net, spec.target, 0, INT32_MAX, 1.0f, false, -1, &crossable, false};
    std::vector<uint32_t> holders;
    if (std::optional<ROUTE_FOUND> found = m_workspace->search.cheapest(costs(false), seeds, query)) {
        for (uint32_t node : found->chain)
            if (state(node).owner == ROUTE_OWNER_RESERVED) holders.push_back(m_holders.at(node));
    }
    std::sort(holders.begin(), holders.end());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    return holders;
}
