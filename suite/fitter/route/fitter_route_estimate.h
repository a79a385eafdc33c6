#pragma once
// The distance estimate of the route searches: a lower bound on the delay still owed from an
// element to one target, the element's own delay not counted. Every search price is at least its
// element's slow delay (at least 1 ps), so a search ordered by cost plus this estimate stays exact.
//
// The bound has two parts. The least delay of the wires that cross the distance still to go
// beyond the element's reach, on the side its fanouts lie, each axis apart (a table of the die's
// wire kinds, ROUTE_DEVICE::least_delay_onwards); and the least delay of entering the target's
// tile: every path from outside ends with an element that drives into the tile (its delay beyond
// what the wires' distance already counts for its reach) and the elements inside the tile up to
// the target. Elements that drive into the tile and those inside it get their own least delay to
// the target.
#include "fitter/route/fitter_route_device.h"
#include "fitter/route/fitter_route_heap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class ROUTE_TARGET_ESTIMATE {
public:
    // Aims the estimate at `target` of `device`; nothing to do when it is aimed there already.
    void aim(const ROUTE_DEVICE& device, uint32_t target);
    // A lower bound on the delay still owed from the element to the target; with a
    // `distance_weight` above one, the part owed for the wires' distance is overrated by it.
    float owed(uint32_t node, float distance_weight = 1.0f) const {
        if (node == m_target) return 0.0f;
        // An entry below nil takes back what the wires' distance overcounts for the step into the
        // tile: it lessens that part, overrated with it.
        if (const int32_t onwards = m_device->least_delay_onwards(node, m_tile); onwards > 0)
            return std::max(0.0f, distance_weight * float(onwards + std::min(m_entry, 0)) + float(std::max(m_entry, 0)));
        return float(near(node));
    }

    // Whether the element lies in the target's tile on a path to the target that stays there, or
    // drives into the tile at a price beyond what its reach counts. An element that ends in its
    // own tile leads to the target only when this holds.
    bool leads_in(uint32_t node) const { return m_rests[slot_of(node)].node == node; }

private:
    // An element's least delay onwards, in a table open-addressed by element (linear probing, at
    // most half full): the walk and the searches find an element in a probe or two.
    struct REST {
        uint32_t node;
        int32_t rest;
    };
    static constexpr uint32_t NO_ELEMENT = UINT32_MAX;
    // An element within its reach of the target's tile: the entry, or less when the element
    // drives into the tile or lies in it on the way to the target (its least delay from there).
    // Inline with slot_of, as the searches ask it for many elements.
    int32_t near(uint32_t node) const {
        const REST& known = m_rests[slot_of(node)];
        return std::max(0, known.node == node ? std::min(known.rest, m_entry) : m_entry);
    }
    // The element's slot in the table, or the free slot where it would go.
    size_t slot_of(uint32_t node) const {
        const size_t last = m_rests.size() - 1;
        for (size_t slot = (node * 0x9E3779B1u) >> m_hash_shift;; slot = (slot + 1) & last)
            if (m_rests[slot].node == node || m_rests[slot].node == NO_ELEMENT) return slot;
    }
    void add_rest(uint32_t node, int32_t rest);

    const ROUTE_DEVICE* m_device = nullptr;
    uint32_t m_target = UINT32_MAX;
    ROUTE_TILE m_tile;  // the target's
    // Owed by any element that neither lies in the tile nor drives into it, beyond the wires'
    // distance to the tile (below nil where an element crosses into it more cheaply than wires).
    int32_t m_entry = 0;
    // The tile's elements that lead to the target and those of the elements that drive them from
    // outside that pay more than their reach counts (near() answers the entry for the others).
    std::vector<REST> m_rests;  // a power of two of slots
    size_t m_rest_count = 0;
    int m_hash_shift = 32;  // of the element's hash, to index the slots
    ROUTE_HEAP m_heap;  // the walk's queue
    std::vector<uint32_t> m_feeders;  // of the element the walk is at
};
