#pragma once
// Runs work on nets in a fixed order, several at once where their regions do not overlap: a net
// starts once every earlier net whose region overlaps its own is done, so each net sees exactly
// what the nets before it left in its region, as if they ran one after another. Overlap is judged
// on squares of a few tiles, so regions that come close also wait for each other.
//
// `spread_order` gives an order in which chains of regions waiting for one another stay short.
#include "fitter/route/fitter_route_search.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class ROUTE_NET_ORDER {
public:
    // The regions in order, on a die of the size given.
    ROUTE_NET_ORDER(const std::vector<ROUTE_BOX>& regions, int columns, int rows);

    // Calls `work` once for each region's index; calls run on up to as many threads as oneTBB allows.
    void run(const std::function<void(size_t)>& work) const;

    // The regions' indexes in an order that leaves short chains of waits: in turn, lowest rank
    // first, within a rank widest first (by classes of area) and within a class by the tile at the
    // centre in bit-reversed Morton order (neighbours in different halves, quarters, ... of the
    // die), each region takes the lowest level no region overlapping it holds; the order is by
    // level, then by that turn. Regions of one level never wait for each other. The order depends
    // on the regions and their ranks alone.
    static std::vector<size_t> spread_order(const std::vector<ROUTE_BOX>& regions, const std::vector<uint8_t>& ranks, int columns,
                                            int rows);

    // The earlier regions each region waits for directly (the last before it on each square).
    const std::vector<size_t>& waits_for(size_t region) const { return m_waits_for[region]; }

private:
    std::vector<std::vector<size_t>> m_waits_for;
    std::vector<std::vector<size_t>> m_followers;  // the later regions that wait for each directly
};
