#include "fitter/route/fitter_route_estimate.h"

#include <algorithm>

namespace {

// What a search pays at least for passing the element.
int32_t least_price(const ROUTE_DEVICE& device, uint32_t node) { return std::max(1, device.delay(node).max); }

}  // namespace

int32_t* ROUTE_TARGET_ESTIMATE::rest_of(uint32_t node) {
    const auto known = std::find_if(m_rests.begin(), m_rests.end(), [&](const auto& rest) { return rest.first == node; });
    return known == m_rests.end() ? nullptr : &known->second;
}

// Walks back from the target through the elements of its tile, cheapest first; an element outside
// the tile that drives one of them ends the walk there. An element may leave the queue again with
// the rest it already passed on: that changes nothing.
void ROUTE_TARGET_ESTIMATE::aim(const ROUTE_DEVICE& device, uint32_t target) {
    if (m_device == &device && m_target == target) return;
    m_device = &device;
    m_target = target;
    m_rests.assign(1, {target, 0});
    m_heap.clear();
    m_heap.push(0.0f, target);
    const int x = device.x(target), y = device.y(target);
    while (!m_heap.empty()) {
        const uint32_t node = m_heap.pop();
        const int32_t onwards = *rest_of(node) + least_price(device, node);
        const DYGR_ROUTE_ELEMENT& element = device.element(node);
        for (uint32_t i = 0; i < element.get_fanin_size(); ++i) {
            const uint32_t previous = dygr_node_of_gid(element.get_fanin(i));
            if (int32_t* rest = rest_of(previous)) {
                if (*rest <= onwards) continue;
                *rest = onwards;
            } else {
                m_rests.emplace_back(previous, onwards);
            }
            if (device.x(previous) == x && device.y(previous) == y) m_heap.push(float(onwards), previous);
        }
    }
    // An element from elsewhere passes one that drives into the tile: that one's delay beyond the
    // wire delay its reach counts, and the rest from there.
    m_entry = INT32_MAX;
    for (const auto& [node, rest] : m_rests) {
        if (device.x(node) == x && device.y(node) == y) continue;
        const int32_t beyond_reach = std::max(0, least_price(device, node) - device.reach(node) * device.delay_per_tile());
        m_entry = std::min(m_entry, beyond_reach + rest);
    }
    if (m_entry == INT32_MAX) m_entry = 0;  // nothing enters the tile: paths start inside it
    std::sort(m_rests.begin(), m_rests.end());
}

int32_t ROUTE_TARGET_ESTIMATE::near(uint32_t node) const {
    const auto known = std::lower_bound(m_rests.begin(), m_rests.end(), std::pair<uint32_t, int32_t>(node, INT32_MIN));
    if (known == m_rests.end() || known->first != node) return m_entry;
    return std::min(known->second, m_entry);
}
