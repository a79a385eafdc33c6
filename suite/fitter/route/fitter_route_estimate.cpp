#include "fitter/route/fitter_route_estimate.h"

#include <algorithm>
#include <bit>

namespace {

// What a search pays at least for passing the element.
int32_t least_price(const ROUTE_DEVICE& device, uint32_t node) { return std::max(1, device.delay(node).max); }

}  // namespace

size_t ROUTE_TARGET_ESTIMATE::slot_of(uint32_t node) const {
    const size_t last = m_rests.size() - 1;
    for (size_t slot = (node * 0x9E3779B1u) >> m_hash_shift;; slot = (slot + 1) & last)
        if (m_rests[slot].node == node || m_rests[slot].node == NO_ELEMENT) return slot;
}

void ROUTE_TARGET_ESTIMATE::add_rest(uint32_t node, int32_t rest) {
    if (2 * (m_rest_count + 1) > m_rests.size()) {
        m_spare_rests.assign(2 * m_rests.size(), REST{NO_ELEMENT, 0});
        m_spare_rests.swap(m_rests);
        --m_hash_shift;
        for (const REST& kept : m_spare_rests)
            if (kept.node != NO_ELEMENT) m_rests[slot_of(kept.node)] = kept;
    }
    m_rests[slot_of(node)] = REST{node, rest};
    ++m_rest_count;
}

// Walks back from the target through the elements of its tile, cheapest first; an element outside
// the tile that drives one of them ends the walk there. An element may leave the queue again with
// the rest it already passed on: that changes nothing.
void ROUTE_TARGET_ESTIMATE::aim(const ROUTE_DEVICE& device, uint32_t target) {
    if (m_device == &device && m_target == target) return;
    constexpr size_t FIRST_SLOTS = 64;
    m_device = &device;
    m_target = target;
    m_rests.assign(FIRST_SLOTS, REST{NO_ELEMENT, 0});
    m_hash_shift = 32 - std::countr_zero(FIRST_SLOTS);
    m_rest_count = 0;
    add_rest(target, 0);
    m_heap.clear();
    m_heap.push(0.0f, target);
    const int x = device.x(target), y = device.y(target);
    while (!m_heap.empty()) {
        const uint32_t node = m_heap.pop();
        const int32_t onwards = m_rests[slot_of(node)].rest + least_price(device, node);
        // The feeders' records are asked for before the first is read, so that their cache misses
        // overlap.
        const DYGR_ROUTE_ELEMENT& element = device.element(node);
        m_feeders.resize(element.get_fanin_size());
        for (uint32_t i = 0; i < m_feeders.size(); ++i) {
            m_feeders[i] = dygr_node_of_gid(element.get_fanin(i));
            device.prefetch(m_feeders[i]);
        }
        for (const uint32_t previous : m_feeders) {
            REST& known = m_rests[slot_of(previous)];
            if (known.node == previous) {
                if (known.rest <= onwards) continue;
                known.rest = onwards;
            } else {
                add_rest(previous, onwards);
            }
            if (device.x(previous) != x || device.y(previous) != y) continue;
            m_heap.push(float(onwards), previous);
            __builtin_prefetch(&device.element(previous));  // read when it leaves the queue
        }
    }
    // An element from elsewhere passes one that drives into the tile: that one's delay beyond the
    // wire delay its reach counts, and the rest from there.
    m_entry = INT32_MAX;
    for (const auto& [node, rest] : m_rests) {
        if (node == NO_ELEMENT || (device.x(node) == x && device.y(node) == y)) continue;
        const int32_t beyond_reach = std::max(0, least_price(device, node) - device.reach(node) * device.delay_per_tile());
        m_entry = std::min(m_entry, beyond_reach + rest);
    }
    if (m_entry == INT32_MAX) m_entry = 0;  // nothing enters the tile: paths start inside it
}

int32_t ROUTE_TARGET_ESTIMATE::near(uint32_t node) const {
    const REST& known = m_rests[slot_of(node)];
    return known.node == node ? std::min(known.rest, m_entry) : m_entry;
}
