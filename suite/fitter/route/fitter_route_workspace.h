#pragma once
// The per-element arrays of a route core: its congestion state and its searches' labels, each as
// long as the device's routing graph, on zero pages (fitter_route_zeroed_array.h). A core takes
// them from its device's pool and gives them back clean (every element's state at its default,
// which is zero bytes), so routing passes on one device neither allocate nor fill them anew. Their
// pages go back to the kernel when the core gives them back: between routings they take no memory.
// Any number of threads may take and give back at once.
#include "fitter/route/fitter_route_search.h"

#include <memory>
#include <mutex>
#include <vector>

struct ROUTE_WORKSPACE {
    // The nets' pins claim elements all over the die: the state is written nearly everywhere.
    explicit ROUTE_WORKSPACE(uint32_t elements) : state(elements, true), labels(elements), search(labels) {}
    ROUTE_ZEROED_ARRAY<ROUTE_ELEMENT_STATE> state;
    ROUTE_SEARCH_LABELS labels;
    ROUTE_SEARCH search;  // the core's own, for searches one at a time
};

class ROUTE_WORKSPACE_POOL {
public:
    std::unique_ptr<ROUTE_WORKSPACE> take(uint32_t elements);
    void give_back(std::unique_ptr<ROUTE_WORKSPACE> workspace);

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ROUTE_WORKSPACE>> m_free;
};
