#pragma once
// What a routing that leaves elements shared says about why: how many elements are shared, the
// region of tiles where most of them lie, and how full the wires of that region are, so that the
// error can tell a die whose channels are full (too small for the design) from a placement or a
// port that leaves nets no way where wires are free.
#include "fitter/route/fitter_route_search.h"

#include <cstdint>
#include <functional>
#include <vector>

struct ROUTE_CONGESTION_VERDICT {
    uint64_t shared_elements = 0;
    ROUTE_BOX worst_region;   // the shared elements near the tile that holds the most of them
    uint64_t wires = 0;       // wire elements within the region
    uint64_t wires_used = 0;  // those some net uses
    // Nine tenths of the region's wires or more in use: the die's channel capacity is the limit.
    bool channels_full() const { return wires > 0 && wires_used * 10 >= wires * 9; }
};

// `shared` holds each element more than one net uses (any order); `used` tells whether a net uses
// an element.
ROUTE_CONGESTION_VERDICT route_congestion_verdict(const ROUTE_DEVICE& device, const std::vector<uint32_t>& shared,
                                                  const std::function<bool(uint32_t)>& used);
