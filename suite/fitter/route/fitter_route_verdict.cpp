#include "fitter/route/fitter_route_verdict.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

// The region holds the shared elements within this many tiles of the worst tile, each way.
constexpr int REGION_RADIUS = 4;

bool is_wire(const ROUTE_DEVICE& device, uint32_t node) {
    const int kind = device.element(node).get_element_enum();
    return kind == DEV_ELEMENT_WIRE_SHORT || kind == DEV_ELEMENT_WIRE_LONG;
}

}  // namespace

ROUTE_CONGESTION_VERDICT route_congestion_verdict(const ROUTE_DEVICE& device, const std::vector<uint32_t>& shared,
                                                  const std::function<bool(uint32_t)>& used) {
    ROUTE_CONGESTION_VERDICT verdict;
    verdict.shared_elements = shared.size();
    if (shared.empty()) return verdict;
    // By (y, x): ties go to the lowest row, then column, whatever the order of `shared`.
    std::map<std::pair<int, int>, int> per_tile;
    for (uint32_t node : shared) ++per_tile[{device.y(node), device.x(node)}];
    const auto worst = std::max_element(per_tile.begin(), per_tile.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    const auto [wy, wx] = worst;
    verdict.worst_region = ROUTE_BOX::at(wx, wy);
    for (uint32_t node : shared)
        if (std::abs(device.x(node) - wx) <= REGION_RADIUS && std::abs(device.y(node) - wy) <= REGION_RADIUS)
            verdict.worst_region.cover(device.x(node), device.y(node));
    for (uint32_t node = 0; node < device.size(); ++node) {
        if (!verdict.worst_region.holds(device.x(node), device.y(node)) || !is_wire(device, node)) continue;
        ++verdict.wires;
        if (used(node)) ++verdict.wires_used;
    }
    return verdict;
}
