#pragma once
// The searches of the route core (fitter_route_core.h): the cheapest path of one sink from its
// net's tree, and the detour that meets a sink's minimum delay. They read the core's congestion
// state through ROUTE_COSTS and keep their scratch arrays between calls (stamped, so nothing is
// cleared per search).
#include "fitter/route/fitter_route_device.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

inline constexpr int32_t ROUTE_OWNER_FREE = -1;
inline constexpr int32_t ROUTE_OWNER_RESERVED = -2;

// The congestion state a search prices elements with.
struct ROUTE_COSTS {
    const ROUTE_DEVICE* device = nullptr;
    const uint16_t* occupancy = nullptr;
    const float* history = nullptr;
    const int32_t* owner = nullptr;
    const uint8_t* register_site = nullptr;  // by element: paths end there unless they start there
    float present_factor = 0;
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
    int margin = -1;         // tiles around the seeds and target the search may use; -1 the die
    // Reserved elements this accepts may be crossed (at a high price).
    const std::function<bool(uint32_t)>* may_cross = nullptr;
    // Overrate the distance still to go, as for a sink of criticality 0: far fewer elements
    // expanded for a path a little dearer than the cheapest.
    bool relaxed = false;
};

struct ROUTE_FOUND {
    int32_t attach = -1;
    std::vector<uint32_t> chain;  // new elements, ending at the target
    ROUTE_DELAY delay;            // of the whole path from the net's source
};

class ROUTE_SEARCH {
public:
    explicit ROUTE_SEARCH(uint32_t elements);

    // The cheapest path from the seeds to the query's target; with `bound_max`, one within
    // `max_delay` whenever the box holds one (not always the cheapest such).
    std::optional<ROUTE_FOUND> cheapest(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds,
                                        const ROUTE_QUERY& query);
    // A path through one waypoint whose fastest delay reaches min_delay and whose slowest stays
    // within max_delay, the cheapest such; none when the window the query allows has none.
    std::optional<ROUTE_FOUND> detour(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds,
                                      const ROUTE_QUERY& query);

private:
    struct LABELS {
        std::vector<uint32_t> stamp;
        std::vector<float> cost;
        std::vector<ROUTE_DELAY> delay;
        std::vector<int32_t> link;  // previous element (forward) or next one (backward); -1 at a seed
        std::vector<uint8_t> closed;
        explicit LABELS(uint32_t size) : stamp(size, 0), cost(size), delay(size), link(size), closed(size) {}
    };
    // A binary min-heap on (key, node) that keeps its storage between searches.
    class HEAP {
    public:
        void clear() { m_entries.clear(); }
        bool empty() const { return m_entries.empty(); }
        void push(float key, uint32_t node);
        uint32_t pop();

    private:
        struct ENTRY {
            float key;
            uint32_t node;
            bool operator>(const ENTRY& other) const { return key > other.key || (key == other.key && node > other.node); }
        };
        std::vector<ENTRY> m_entries;
    };
    struct BOX {
        int x0, y0, x1, y1;
    };

    float price(const ROUTE_COSTS& costs, uint32_t node, const ROUTE_QUERY& query) const;
    bool enterable(const ROUTE_COSTS& costs, uint32_t node, const ROUTE_QUERY& query, const BOX& box) const;
    BOX box_of(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds, const ROUTE_QUERY& query, int margin) const;
    void start(LABELS& labels, uint32_t node, float cost, ROUTE_DELAY delay);
    // Labels every element the seeds reach within the box; stops at the target when `to_target`.
    // With `onwards` (labels of fastest_onwards), a bounded search keeps only labels that can
    // still reach the target within the bound.
    bool forward(const ROUTE_COSTS& costs, const std::vector<ROUTE_SEED>& seeds, const ROUTE_QUERY& query,
                 const BOX& box, bool to_target, const LABELS* onwards = nullptr);
    // Labels in m_backward each element from which the target is reached within the box, with the
    // least slow delay of the rest of the way (the element's own delay not counted), up to `limit`.
    void fastest_onwards(const ROUTE_COSTS& costs, const ROUTE_QUERY& query, const BOX& box, int32_t limit);
    void backward(const ROUTE_COSTS& costs, const ROUTE_QUERY& query, const BOX& box);
    ROUTE_FOUND trace(const std::vector<ROUTE_SEED>& seeds, uint32_t end) const;
    bool chains_cross(const std::vector<ROUTE_SEED>& seeds, uint32_t waypoint) const;

    LABELS m_forward;
    LABELS m_backward;
    std::vector<uint32_t> m_seed_stamp;
    std::vector<int32_t> m_seed_index;
    std::vector<uint32_t> m_touched;  // elements the forward search labelled
    HEAP m_heap;
    uint32_t m_generation = 0;
};
