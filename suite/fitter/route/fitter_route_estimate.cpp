#include "fitter/route/fitter_route_estimate.h"

#include "ddb/ddb_dev_element.h"

#include <algorithm>
#include <bit>

namespace {

// What a search pays at least for passing the element.
int32_t least_price(const ROUTE_DEVICE& device, uint32_t node) { return std::max(1, device.delay(node).max); }

// What a search pays at least for an element that drives into another tile, less the wire delay
// of its reach that the distance already counts: along its axis, or the dearest split of its
// reach over the two axes when its fanouts may lie off its axis. Below nil for an element that
// crosses tiles more cheaply than wires (a periphery chain). Nil for the farthest reaches and for
// the clock network, whose searches weigh congestion alone and are not held to the cheapest path:
// counting its cheap lines there would leave every clock sink's search barely aimed.
int32_t beyond_reach(const ROUTE_DEVICE& device, uint32_t node) {
    const int reach = device.reach(node);
    if (reach == ROUTE_DEVICE::FAR_REACH) return 0;
    int32_t counted = device.least_wire_delay(reach);
    if (!device.runs_along_one_axis(node))
        for (int along_x = 1; along_x < reach; ++along_x)
            counted = std::max(counted, device.least_wire_delay(along_x) + device.least_wire_delay(reach - along_x));
    const int32_t beyond = least_price(device, node) - counted;
    if (beyond < 0 && dev_element_is_clock_network(device.element(node).get_element_enum())) return 0;
    return beyond;
}

}  // namespace

void ROUTE_TARGET_ESTIMATE::add_rest(uint32_t node, int32_t rest) {
    if (2 * (m_rest_count + 1) > m_rests.size()) {
        std::vector<REST> filled;
        filled.swap(m_rests);
        m_rests.assign(2 * filled.size(), REST{NO_ELEMENT, 0});
        --m_hash_shift;
        for (const REST& kept : filled)
            if (kept.node != NO_ELEMENT) m_rests[slot_of(kept.node)] = kept;
    }
    m_rests[slot_of(node)] = REST{node, rest};
    ++m_rest_count;
}

// Walks back from the target through the elements of its tile, cheapest first; an element outside
// the tile that drives one of them ends the walk there. An element may leave the queue again with
// the rest it already passed on: that changes nothing.
//
// The entry is the least, over the elements from elsewhere that drive into the tile, of what they
// pay beyond their reach plus their rest. An element that pays nothing beyond its reach has a rest
// of at least the entry, so near() answers the entry for it anyway: only the others are kept.
void ROUTE_TARGET_ESTIMATE::aim(const ROUTE_DEVICE& device, uint32_t target) {
    if (m_device == &device && m_target == target) return;
    // The table keeps the slots earlier walks needed, so that a walk seldom grows it.
    constexpr size_t FIRST_SLOTS = 64;
    m_device = &device;
    m_target = target;
    m_tile = {device.x(target), device.y(target)};
    m_rests.assign(std::max(FIRST_SLOTS, m_rests.size()), REST{NO_ELEMENT, 0});
    m_hash_shift = 32 - std::countr_zero(m_rests.size());
    m_rest_count = 0;
    m_entry = INT32_MAX;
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
            const bool inside = device.x(previous) == x && device.y(previous) == y;
            if (!inside) {
                const int32_t beyond = beyond_reach(device, previous);
                m_entry = std::min(m_entry, beyond + onwards);
                if (beyond <= 0) continue;
            }
            REST& known = m_rests[slot_of(previous)];
            if (known.node == previous) {
                if (known.rest <= onwards) continue;
                known.rest = onwards;
            } else {
                add_rest(previous, onwards);
            }
            if (!inside) continue;
            m_heap.push(float(onwards), previous);
            __builtin_prefetch(&device.element(previous));  // read when it leaves the queue
        }
    }
    if (m_entry == INT32_MAX) m_entry = 0;  // nothing enters the tile: paths start inside it
}
