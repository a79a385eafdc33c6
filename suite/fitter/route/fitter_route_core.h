#pragma once
// The negotiated-congestion router that the placer facade, the incremental and minimum-delay
// routers and the router shell share. It knows routing elements only: a net is a source element
// and the target elements of its sinks; atoms, terminals and routing trees are the callers'.
//
// Each sink is routed by a cost-directed search from the net's tree so far; an element's cost is
// its slow delay, raised by the nets already on it and by its congestion history, and a sink's
// criticality moves the weight from that cost to the bare delay. A relaxed sink (below) pays more
// for the nets already on an element, so that it gives way to the sinks that weigh delay. Rounds
// rip up and re-route the sinks whose paths pass an element another net shares, until no element is
// shared or the rounds run out; a net with a sink more critical than at its search is routed again
// whole, and a net that left sinks unrouted is too, once, with those sinks first. Nets that share
// nothing keep their routes, except when the shared elements stop growing fewer for a few rounds:
// then the sinks whose paths pass through the tiles of the shared elements are routed again too, to
// make way. A sink's path must stay within its bounds: the slowest delay from the net's source at
// most `max_delay` (the search drops slower paths and finds one within the bound whenever there is
// one) and the fastest at least `min_delay` (met by a detour through a waypoint). A sink whose
// bounds the device cannot meet gets the closest path and is marked; one whose maximum cannot be
// met is searched for its least delay with congestion still priced, so that the nets still
// negotiate its elements.
//
// Elements a caller reserves are used by no net; the existing tree a net comes with is kept and
// branched from, unless the caller lets it move: then it is routing like the core's own, which
// other nets may negotiate for and which is torn up where it shares an element. A tree branches
// from an element only while the element drives fewer elements than its fanout limit
// (fitter_route_fanout.h); a sink that no other branching point reaches stays unrouted. A path
// leaves the tree at its start only: it passes no other element of the tree. An element a
// register sits on carries the register's output: the path to the register's data ends there,
// and no path passes it or branches from it.
//
// A round routes several nets at once (fitter_route_order.h): a net's searches keep to its region,
// the box of its source, targets and tree widened by the round's margin (the die for a net with
// delay bounds). A round of many nets orders them by their regions, the nets with a sink on or
// next to the worst paths first, the nets of very many sinks last, else the widest first and
// neighbours apart (one of few nets keeps net order), and a net's tear-up and each of its searches
// wait for the nets before it whose regions overlap the box they work in. A net of many sinks waits
// for its whole region and searches for a window of sinks at once, on the idle threads too, each
// from the tree as the window found it; the paths join in the net's order, and one that no longer
// fits the tree is searched for again. A sink without a path in
// its region is routed when the others are, in wider boxes. Results are deterministic for a fixed
// order of nets and sinks, and the same for every number of threads.
#include "fitter/route/fitter_route_device.h"
#include "fitter/route/fitter_route_search.h"
#include "fitter/route/fitter_route_terminals.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ROUTE_CORE;
class ROUTE_FANOUT_ROOM;
class ROUTE_TREE_INDEX;
struct ROUTE_SEED;
struct ROUTE_WORKSPACE;

struct ROUTE_CORE_SINK {
    uint32_t target = 0;
    int32_t min_delay = 0;        // bound on the path's fastest delay from the net's source
    int32_t max_delay = INT_MAX;  // bound on the path's slowest delay
    float criticality = 0;        // 0: congestion alone, 1: delay alone
    // Below a criticality of one half the sink is searched for as one of congestion alone is: with
    // an overrated distance estimate, a higher price for the nets already on an element and,
    // unbounded on a large tree, from the tree's elements near it only.
    bool relaxed = false;
};

struct ROUTE_CORE_NET {
    ROUTE_SOURCE source;
    // Routing the net has already, parents before children (parent indexes into this list).
    std::vector<ROUTE_TREE_NODE> existing;
    std::vector<ROUTE_CORE_SINK> sinks;
    // The existing routing may move: the sinks it reaches count as routed, as by an earlier round.
    bool existing_moves = false;
};

// A sink whose path a round tore up, to be routed again.
struct ROUTE_RIPUP {
    int net = 0;
    int sink = 0;
};

struct ROUTE_SINK_RESULT {
    bool routed = false;
    bool bounds_met = false;
    int32_t tree_index = -1;  // of the target element
    ROUTE_DELAY delay;
};

struct ROUTE_CORE_OPTIONS {
    // Negotiation rounds at most; 0: by the design, more for more nets (a large design's congestion
    // takes more rounds to spread out).
    int max_rounds = 0;
    // The search labels' pages go back to the kernel when the routing ends; a caller that routes
    // again at once keeps them (they go back when the core is deleted).
    bool release_labels = true;
    // When given, each round's tear-up is made before the round, one net after another in net
    // order, and this is told the sinks whose paths it tore up; it may set their bounds and
    // criticalities for the searches that route them again.
    std::function<void(ROUTE_CORE&, const std::vector<ROUTE_RIPUP>&)> ripped_up = {};
    // A routing of fewer sinks than this runs on one thread, each net searching for its sinks one
    // after another (larger ones search many-sink nets in windows). Below it, the nets' regions
    // overlap so closely that the chain of nets each waiting for the one before is most of a round
    // (a 21,680-sink netlist: a round's work only 1.4 times its longest chain), and more threads
    // only add their hand-offs; generated designs of 30,000 sinks have 3.5 times. Decided by size
    // alone, so the routes stay those of every thread count.
    size_t one_thread_below_sinks = 24576;
};

class ROUTE_CORE {
public:
    explicit ROUTE_CORE(std::shared_ptr<const ROUTE_DEVICE> device);
    ~ROUTE_CORE();
    ROUTE_CORE(const ROUTE_CORE&) = delete;
    ROUTE_CORE& operator=(const ROUTE_CORE&) = delete;

    const ROUTE_DEVICE& device() const { return *m_device; }

    // No net may use the element; the holder is the caller's name for what holds it. An element a
    // net already owns stays the net's.
    void reserve(uint32_t node, uint32_t holder);
    // Gives a reserved element back: nets may use it again.
    void release(uint32_t node);
    // Reserves the element a register sits on (as `reserve`) and ends every path that reaches it
    // there, the path of the net that feeds the register included.
    void reserve_register_site(uint32_t node, uint32_t holder);
    // Adds a net; its source (when in its tree), existing tree and targets become its own.
    int add_net(ROUTE_CORE_NET net);
    // Adds the nets in their order, as add_net one by one. The pages of the elements' states they
    // claim are backed on the oneTBB workers first, rather than faulted in one by one here.
    void add_nets(std::vector<ROUTE_CORE_NET> nets);
    size_t net_count() const;

    // Drops every net, reservation and congestion history; the core then routes like a new one
    // on the same device. Its per-element arrays come from the device's pool (fitter_route_workspace.h)
    // and go back to it when the core is deleted.
    void clear();
    // Drops every net and the congestion history; the reservations and register sites stay, so
    // that one set of reservations serves net after net.
    void clear_nets();

    // Negotiates routes for every net; true when every sink is routed and no element is shared.
    // A small routing runs on one thread, where more would only wait for one another.
    // `between_rounds` is called after each round that leaves nets to route again, before the
    // next one (a caller may set the sinks' criticalities anew from the routes so far).
    bool route(const ROUTE_CORE_OPTIONS& options = {}, const std::function<void(ROUTE_CORE&)>& between_rounds = {});

    // How many times the last `route` routed a net (each round counts the nets it routed).
    uint64_t net_routings() const { return m_net_routings; }
    // The rounds the last `route` ran, and the elements its searches expanded.
    int rounds() const { return m_rounds; }
    uint64_t expansions() const { return m_expansions; }

    const std::vector<ROUTE_TREE_NODE>& tree(int net) const;
    const ROUTE_SINK_RESULT& sink_result(int net, int sink) const;
    void set_criticality(int net, int sink, float criticality);
    void set_delay_bounds(int net, int sink, int32_t min_delay, int32_t max_delay);
    // The sink's elements from the first element of the net's tree to its target.
    std::vector<uint32_t> path(int net, int sink) const;
    // The net shares an element with another net.
    bool is_congested(int net) const;
    // The elements more than one net uses, sorted; and whether a net uses an element or it is reserved.
    std::vector<uint32_t> shared_now() const;
    bool is_in_use(uint32_t node) const;

    // The holders of reserved elements that the cheapest path of the sink would cross when the
    // holders the predicate accepts gave their elements up; empty when there is no such path.
    std::vector<uint32_t> blocking_holders(int net, int sink, const std::function<bool(uint32_t)>& may_cross);

private:
    struct NET;
    struct NET_ROUTER;
    struct NET_ROUTERS;
    // Sets `seeds` to the seeds of the net's tree (of its elements at the indexes `among`,
    // ascending, when given). The seed lists are the caller's, so that one serves many sinks.
    void seeds_of(const NET& net, const ROUTE_FANOUT_ROOM& room, std::vector<ROUTE_SEED>& seeds,
                  const std::vector<size_t>* among = nullptr) const;
    // Sets `seeds` to the seeds of the tree's elements that may lead near the target.
    void seeds_leading_near(const NET& net, const ROUTE_FANOUT_ROOM& room, const ROUTE_TREE_INDEX& index, uint32_t target,
                            std::vector<ROUTE_SEED>& seeds) const;
    // Keeps, in order, the seeds about as near the target as the nearest (a few tiles farther at most).
    void keep_seeds_near(std::vector<ROUTE_SEED>& seeds, uint32_t target) const;
    // Drops every net and the lists of elements they touched, leaving the elements' states as they are.
    void drop_nets();
    void clear_new_routing(NET& net);
    // Tears up the paths of the sinks that pass an element shared with another net (or, when asked,
    // a tile of m_crowded_tiles), and the elements only they used; the other sinks keep their paths.
    void clear_congested_routing(NET& net, bool crowded_tiles_too);
    // Whether a box of the die may be searched now.
    using CLEAR = std::function<bool(const ROUTE_BOX&)>;
    // Runs job(item, helper) for each item below the count and returns once all ran; `helper`: on
    // a thread other than the caller's.
    using SHARE = std::function<void(size_t, const std::function<void(size_t, bool)>&)>;
    // The seed lists of one sink's searches, kept for reuse.
    struct SEED_LISTS {
        std::vector<ROUTE_SEED> every, near;
    };
    // What the searches for one sink found: refused, a box was not clear; else its path, if any,
    // and whether it meets the sink's bounds.
    struct SINK_SEARCH {
        bool refused = false;
        std::optional<ROUTE_FOUND> path;
        bool met = false;
    };
    // Routes the net's unrouted sinks in its order from `next_turn` on; within `region` when given,
    // leaving a sink without a path there unrouted and the net marked. False when it stopped at a
    // sink whose search box was not clear.
    bool route_net(int index, NET& net, int margin, NET_ROUTERS& routers, const ROUTE_BOX* region, const CLEAR& clear,
                   const SHARE& share);
    // The net's windowed routing within its clear region (for nets of many sinks).
    void route_in_windows(int index, NET& net, int margin, NET_ROUTERS& routers, const ROUTE_BOX& region,
                          ROUTE_TREE_INDEX& tree_index, const SHARE& share);
    // The searches for sink `s` from the net's tree as `room` and `tree_index` took it in.
    SINK_SEARCH search_sink(int index, const NET& net, size_t s, int margin, ROUTE_SEARCH& search, const ROUTE_FANOUT_ROOM& room,
                            SEED_LISTS& lists, ROUTE_TREE_INDEX& tree_index, const ROUTE_BOX* region, const CLEAR& clear) const;
    // The sink's target is in the tree already: the sink is routed there.
    static bool take_target_in_tree(NET& net, size_t s);
    // Adds the path found to the tree; without one, a sink searched within the region marks the net.
    void settle_sink(NET& net, size_t s, const SINK_SEARCH& found, bool in_region);
    // A path found from an earlier tree still joins the tree as it is: it leaves it where there is
    // room and passes none of the `taken` elements (sorted) added since.
    bool still_joins(const NET& net, const ROUTE_FANOUT_ROOM& room, const std::optional<ROUTE_FOUND>& path,
                     const std::vector<uint32_t>& taken) const;
    // After its last routing of a round: a net that left sinks unrouted tries them first next round.
    static void settle(NET& net);
    // A routed sink's criticality is above the one its path was searched for with.
    static bool grew_critical(const NET& net);
    // Its rank in a round's spread order: 0 with a sink on or next to the worst paths, 2 with
    // very many sinks, else 1.
    static uint8_t turn_rank(const NET& net);
    // Tears up what the round routes again (`what`, a REROUTE); true when sinks are left to route.
    bool tear_up(NET& net, uint8_t what);
    // Tears up what the round routes again of every pending net, in net order; the sinks that
    // lost their paths.
    std::vector<ROUTE_RIPUP> tear_up_pending(const std::vector<uint8_t>& pending);
    // `torn_up_before`: the pending nets were torn up before the round.
    void route_round(std::vector<uint8_t>& pending, int margin, NET_ROUTERS& routers, bool torn_up_before);
    // A net the first round routes apart, with its region.
    struct WIDE_NET {
        size_t index;
        ROUTE_BOX region;
    };
    // Takes the wide nets out of a round's order (the nets' indexes, their regions and whether
    // they keep to them), keeping the others' order.
    std::vector<WIDE_NET> take_wide_nets(std::vector<size_t>& nets, std::vector<ROUTE_BOX>& regions, std::vector<uint8_t>& boxed) const;
    // Tears up and routes the wide nets apart, then enters their new elements; marks each one
    // routed in `routed` (by net).
    void route_apart(const std::vector<WIDE_NET>& wide, const std::vector<uint8_t>& pending, int margin, NET_ROUTERS& routers,
                     bool torn_up_before, std::vector<uint8_t>& routed);
    // The rounds of `route`, on the threads of the current arena.
    bool negotiate(const ROUTE_CORE_OPTIONS& options, const std::function<void(ROUTE_CORE&)>& between_rounds);
    // Its sinks have no delay bounds and no criticality of one: every search keeps to a box.
    static bool keeps_to_boxes(const NET& net);
    // The box of the net's source, targets and tree, widened by the margin.
    ROUTE_BOX region_of(const NET& net, int margin) const;
    // The box of the tree's elements that did not come with the net; none when there are none.
    std::optional<ROUTE_BOX> new_routing_box(const NET& net) const;
    void add_to_tree(NET& net, const std::vector<uint32_t>& chain, int32_t attach_index, int sink);
    // The element now lies at the tree index: the sinks it is the target of know their target routed.
    static void note_in_tree(NET& net, uint32_t node, int32_t index);
    bool uses_shared_element(const NET& net) const;
    static bool has_unrouted_sink(const NET& net);
    // Marks for routing again the nets that share an element (`shared`, sorted: every element
    // more than one net uses) or left sinks unrouted that they have not yet tried first.
    void mark_nets_to_reroute(const std::vector<uint32_t>& shared, std::vector<uint8_t>& pending) const;

    ROUTE_ELEMENT_STATE& state(uint32_t node) const;
    // The congestion state as a sink's searches price it; relaxed ones price sharing higher.
    ROUTE_COSTS costs(bool relaxed) const;
    void occupy(NET& net, uint32_t node);
    // The elements more than one net uses, sorted (found among those that became shared since the
    // last call).
    const std::vector<uint32_t>& shared_elements();
    // Keeps the tiles of the elements as the crowded tiles and marks for routing again the sinks
    // whose new routing passes one.
    void mark_nets_near(const std::vector<uint32_t>& elements, std::vector<uint8_t>& pending);
    uint32_t tile_of(uint32_t node) const;

    std::shared_ptr<const ROUTE_DEVICE> m_device;
    std::unique_ptr<ROUTE_WORKSPACE> m_workspace;
    std::vector<NET> m_nets;
    std::unordered_map<uint32_t, uint32_t> m_holders;
    std::vector<uint32_t> m_register_sites;
    std::vector<uint32_t> m_shared;          // elements that became shared since the last round, unsorted
    std::vector<uint32_t> m_history_nodes;   // elements with a congestion history
    std::vector<uint32_t> m_crowded_tiles;   // sorted tiles (tile_of) of the shared elements of a stalled round
    float m_present_factor = 0.5f;
    uint64_t m_net_routings = 0;
    int m_rounds = 0;
    uint64_t m_expansions = 0;
    bool m_windows = false;  // the routing is large enough for several threads: many-sink nets search in windows
};
