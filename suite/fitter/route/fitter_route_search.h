#pragma once
// The searches of the route core (fitter_route_core.h): the cheapest path of one sink from its
// net's tree, and the detour that meets a sink's minimum delay. They read the core's congestion
// state through ROUTE_COSTS and label elements in per-element arrays that any number of searches
// share (ROUTE_SEARCH_LABELS): each search stamps its labels with a generation of its own, so
// nothing is cleared per search, and searches whose boxes do not overlap may run at once. The
// label arrays take memory only where searches have labelled (fitter_route_zeroed_array.h). A
// search that runs beside others in the same box has sparse labels of its own instead
// (fitter_route_label_store.h).
#include "fitter/route/fitter_route_device.h"
#include "fitter/route/fitter_route_estimate.h"
#include "fitter/route/fitter_route_heap.h"
#include "fitter/route/fitter_route_label_store.h"
#include "fitter/route/fitter_route_zeroed_array.h"
#include "ktl_dense_hash_set.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

inline constexpr int32_t ROUTE_OWNER_FREE = -1;
inline constexpr int32_t ROUTE_OWNER_RESERVED = -2;

// An element's owner: ROUTE_OWNER_FREE, ROUTE_OWNER_RESERVED or the net it belongs to. Kept plus
// one, so that zero bytes read free.
class ROUTE_OWNER {
public:
    ROUTE_OWNER(int32_t owner = ROUTE_OWNER_FREE) : m_stored(owner + 1) {}
    operator int32_t() const { return m_stored - 1; }

private:
    int32_t m_stored;
};

// An element's congestion history: how many nets shared it, summed over the rounds. A whole
// number, kept in 16 bits; it stays at 65,535 once it gets there.
class ROUTE_HISTORY {
public:
    ROUTE_HISTORY(float nets = 0) : m_nets(saturated(nets)) {}
    operator float() const { return float(m_nets); }
    ROUTE_HISTORY& operator+=(float nets) {
        m_nets = saturated(float(m_nets) + nets);
        return *this;
    }

private:
    static uint16_t saturated(float nets) { return uint16_t(std::min(nets, float(UINT16_MAX))); }
    uint16_t m_nets;
};

// The congestion state of one element, in one record of 8 bytes; zero bytes are the default state.
struct ROUTE_ELEMENT_STATE {
    ROUTE_HISTORY history;
    uint16_t occupancy : 15 = 0;     // nets on the element
    uint16_t register_site : 1 = 0;  // a register sits there: paths end there unless they start there
    ROUTE_OWNER owner;
};
static_assert(sizeof(ROUTE_ELEMENT_STATE) == 8);

// The congestion state a search prices elements with, by element.
struct ROUTE_COSTS {
    const ROUTE_DEVICE* device = nullptr;
    const ROUTE_ELEMENT_STATE* state = nullptr;
    float present_factor = 0;
};

// An element of a net's tree; parent -1 hangs it directly below the net's terminal.
struct ROUTE_TREE_NODE {
    uint32_t node = 0;
    int32_t parent = -1;
    ROUTE_DELAY delay;      // from the net's source, this element included
    bool existing = false;  // came with the net
};

// Where a path may start: an element of the net's tree (or its source) with its delay from the
// net's source. The path hangs below tree element `attach` (-1: below the net's terminal); a
// start element that is not in the tree yet begins the path itself (`in_chain`).
struct ROUTE_SEED {
    uint32_t node = 0;
    int32_t attach = -1;
    ROUTE_DELAY delay;
    bool in_chain = false;
};

struct ROUTE_QUERY {
    int32_t net = 0;
    uint32_t target = 0;
    int32_t min_delay = 0;
    int32_t max_delay = INT32_MAX;
    float criticality = 0;
    bool bound_max = true;   // drop paths slower than max_delay
    int margin = -1;         // tiles around the seeds and target the search may use; -1 the die (or `within`)
    // Reserved elements this accepts may be crossed (at a high price).
    const std::function<bool(uint32_t)>* may_cross = nullptr;
    // Overrate the distance still to go, as for a sink of criticality 0: far fewer elements
    // expanded for a path a little dearer than the cheapest.
    bool relaxed = false;
    // The search keeps within this box too, whatever its margin (null: the die).
    const ROUTE_BOX* within = nullptr;
    // The net's tree: a path leaves it only at a seed and enters none of its other elements, which
    // would give an element a second parent or put it twice in the tree (null: no tree).
    const std::vector<ROUTE_TREE_NODE>* tree = nullptr;
    // The tree's elements as a set, for a large tree: its searches pass over them as they reach
    // them, instead of closing every one within the box first (null: they close them first).
    const KTL::DENSE_HASH_SET<uint32_t>* tree_members = nullptr;
    // The tree's new elements are not in the congestion state yet (a net routed apart), so that
    // an element's occupancy does not tell whether the set need be asked.
    bool members_unoccupied = false;
};

struct ROUTE_FOUND {
    int32_t attach = -1;
    std::vector<uint32_t> chain;  // new elements, ending at the target
    ROUTE_DELAY delay;            // of the whole path from the net's source
};

// What searches know of each element: shared by the searches of one route core (dense), or one
// search's own (sparse).
class ROUTE_SEARCH_LABELS {
public:
    explicit ROUTE_SEARCH_LABELS(uint32_t elements, bool sparse = false) : forward(elements, sparse), backward(elements, sparse) {}
    // Call while no search runs: once the generations near their end, every label is made stale
    // and they start again, so that a stamp of long ago never passes for a current one.
    void renew_if_worn();
    // Call while no search runs: every label becomes stale and the label pages go back to the
    // kernel, so labels kept between routings take no memory.
    void release();
    // Call while no search runs: sparse label tables of more slots than this are released.
    void release_if_above(size_t slots) {
        forward.release_if_above(slots);
        backward.release_if_above(slots);
    }

private:
    friend class ROUTE_SEARCH;
    // What the forward search knows of an element, in one record of 12 bytes; valid while `stamp`
    // holds the generation. All zero: never labelled (generations start at 1). An open label keeps
    // the cost a relaxation compares with; closing it trades that for the slow delay, which later
    // expansions and the path's trace read. The delay is summed when the element is closed, from
    // the closed label it links to (or the seed's), so open labels need not carry it. A path's fast
    // delay is summed along its links when asked.
    struct FORWARD_LABEL {
        uint32_t stamp;  // the generation times two, plus one once the search closed the element
        union {
            float cost;     // while open
            int32_t delay;  // once closed: slow delay from the net's source
        };
        int32_t link;  // previous element; -1 at a seed
    };
    static_assert(sizeof(FORWARD_LABEL) == 12);
    // What the searches back from the target know of an element, in one record of 16 bytes, so
    // that a record never straddles two cache lines; stamped as the forward labels.
    struct BACKWARD_LABEL {
        uint32_t stamp;
        float cost;
        int32_t link;   // next element towards the target
        int32_t delay;  // slow delay on to the target
    };
    static_assert(sizeof(BACKWARD_LABEL) == 16);
    uint32_t next_generation() { return m_generation.fetch_add(1, std::memory_order_relaxed) + 1; }

    ROUTE_LABEL_STORE<FORWARD_LABEL> forward;
    ROUTE_LABEL_STORE<BACKWARD_LABEL> backward;
    std::atomic<uint32_t> m_generation{0};
};

// One search at a time; a thread of its own per concurrent search, each with its own ROUTE_SEARCH
// over the shared labels (or labels of its own).
class ROUTE_SEARCH {
public:
    explicit ROUTE_SEARCH(ROUTE_SEARCH_LABELS& labels) : m_forward(labels.forward), m_backward(labels.backward), m_labels(labels) {}

    // The cheapest path from the seeds to the query's target (a relaxed search or one of
    // criticality 0: a path a little dearer; any other: within a few percent of the cheapest, the
    // distance estimate being overrated); with `bound_max`, one within `max_delay` whenever the box
    // holds one (not always the cheapest such).
    std::optional<ROUTE_FOUND> cheapest(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds,
                                        const ROUTE_QUERY& query);
    // A path through one waypoint whose fastest delay reaches min_delay and whose slowest stays
    // within max_delay, the cheapest such; none when the window the query allows has none.
    std::optional<ROUTE_FOUND> detour(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds,
                                      const ROUTE_QUERY& query);

    // The box a search with this margin keeps to: the seeds' and target's widened by the margin
    // (-1: the die), within the query's `within`.
    ROUTE_BOX box_of(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds, const ROUTE_QUERY& query, int margin) const;
    // The elements this object's searches have expanded so far.
    uint64_t expansions() const { return m_expansions; }

private:
    using FORWARD_LABEL = ROUTE_SEARCH_LABELS::FORWARD_LABEL;
    using BACKWARD_LABEL = ROUTE_SEARCH_LABELS::BACKWARD_LABEL;
    using FORWARD_LABELS = ROUTE_LABEL_STORE<FORWARD_LABEL>;
    using BACKWARD_LABELS = ROUTE_LABEL_STORE<BACKWARD_LABEL>;
    using BOX = ROUTE_BOX;

    float price(const ROUTE_COSTS& costs, uint32_t node, const ROUTE_QUERY& query) const;
    bool enterable(const ROUTE_COSTS& costs, uint32_t node, const ROUTE_QUERY& query, const BOX& box) const;
    void start(FORWARD_LABEL& label, float cost, int32_t link) const;
    void start(BACKWARD_LABEL& label, float cost, int32_t delay, int32_t link) const;
    // Closes the labels of the query's tree elements within the box but the last forward search's
    // seeds and those already labelled: the search that follows enters none of them. A query with
    // the tree's members closes none: its searches ask in_member_tree as they reach an element.
    template <class LABELS>
    void close_tree(LABELS& labels, const ROUTE_DEVICE& device, const ROUTE_QUERY& query, const BOX& box) const;
    // Whether an element within the box is in the query's tree by its members (never without them).
    bool in_member_tree(const ROUTE_COSTS& costs, uint32_t node, const ROUTE_QUERY& query) const;
    // Labels every element the seeds reach within the box; stops at the target when `to_target`.
    // With `onwards` (labels of fastest_onwards), a bounded search keeps only labels that can
    // still reach the target within the bound.
    bool forward(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds, const ROUTE_QUERY& query,
                 const BOX& box, bool to_target, const BACKWARD_LABELS* onwards = nullptr);
    // Labels in m_backward each element from which the target is reached within the box, with the
    // least slow delay of the rest of the way (the element's own delay not counted), up to `limit`.
    void fastest_onwards(const ROUTE_COSTS& costs, const ROUTE_QUERY& query, const BOX& box, int32_t limit);
    void backward(const ROUTE_COSTS& costs, const ROUTE_QUERY& query, const BOX& box);
    ROUTE_FOUND trace(const ROUTE_DEVICE& device, const std::vector<ROUTE_SEED>& seeds, uint32_t end) const;
    // The fast delay of the labelled path from the net's source to the element (forward labels),
    // and from the element, its own delay counted, to the target (backward labels).
    int32_t fast_delay_to(const ROUTE_DEVICE& device, const std::vector<ROUTE_SEED>& seeds, uint32_t node) const;
    int32_t fast_delay_onwards(const ROUTE_DEVICE& device, uint32_t node) const;
    bool chains_cross(const std::vector<ROUTE_SEED>& seeds, uint32_t waypoint) const;

    // Starts a new generation: every label of the last one becomes stale.
    void next_generation() {
        m_generation = m_labels.next_generation();
        m_open_stamp = m_generation << 1;
        m_forward.begin_generation(m_open_stamp);
        m_backward.begin_generation(m_open_stamp);
    }
    // The index of the seed the last forward search started from the element; -1 when none.
    int32_t seed_index(uint32_t node) const;
    bool is_seed(uint32_t node) const { return seed_index(node) >= 0; }
    template <class LABELS>
    bool is_closed(const LABELS& labels, uint32_t node) const { return labels[node].stamp == (m_open_stamp | 1); }
    template <class LABELS>
    bool is_labelled(const LABELS& labels, uint32_t node) const { return (labels[node].stamp | 1) == (m_open_stamp | 1); }
    template <class LABEL>
    void close(LABEL& label) const { label.stamp = m_open_stamp | 1; }

    FORWARD_LABELS& m_forward;
    BACKWARD_LABELS& m_backward;
    ROUTE_SEARCH_LABELS& m_labels;
    // The elements the last forward search that does not stop at the target (a detour's) closed,
    // with their costs: a closed label keeps its delay instead.
    struct CLOSED {
        uint32_t node;
        float cost;
    };
    std::vector<CLOSED> m_closed;
    // Of the row being expanded, the elements the search may take: those that lead on, and those
    // ending in their own tile, held back.
    std::vector<uint32_t> m_leading_on;
    std::vector<uint32_t> m_ending_in_own_tile;
    // The seeds the last forward search started from: (element, index into its seeds), by element.
    std::vector<std::pair<uint32_t, int32_t>> m_seed_marks;
    ROUTE_HEAP m_heap;
    ROUTE_TARGET_ESTIMATE m_estimate;  // of the distance still to go, aimed at the last target
    uint32_t m_generation = 0;
    uint32_t m_open_stamp = 0;  // the stamp of an open label of this generation
    uint64_t m_expansions = 0;
};
