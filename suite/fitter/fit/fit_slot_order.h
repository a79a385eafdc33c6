#pragma once
// Filling or searching a large KTL::DENSE_HASH in the order of the slots its keys probe first
// walks the table's memory forward instead of at random, which keeps the time per entry flat
// once the table outgrows the caches.
#include "ktl_dense_hash.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace FIT {

// The first slot a key probes in a table of that capacity (ktl_dense_table.h).
template <class KEY>
uint32_t first_probe_slot(const KEY& key, uint32_t capacity) {
    return (KTL_OPS<KEY>::hash(key) * 37u) & (capacity - 1);
}

// The records make(i) for i = 0 .. count-1, grouped by the region of a table of that capacity
// (a power of two) in which key_of(i) is probed first, keeping position order within a region:
// a counting sort on the slot's high bits. The positions are read in order, and the records,
// taken in turn, visit the table forward one region at a time. `grouped` is overwritten; its
// storage is reused, so a caller that groups again and again touches no new memory.
template <class RECORD, class KEY_OF, class MAKE>
void group_by_table_region(std::vector<RECORD>& grouped, uint32_t capacity, size_t count, KEY_OF key_of, MAKE make) {
    constexpr int REGION_BITS = 11;  // 2048 regions: their write positions stay in the cache
    const int shift = std::max(0, std::countr_zero(capacity) - REGION_BITS);
    const auto region = [&](size_t i) { return first_probe_slot(key_of(i), capacity) >> shift; };
    std::vector<uint32_t> next(((capacity - 1) >> shift) + 2, 0);
    for (size_t i = 0; i < count; ++i) ++next[region(i) + 1];
    for (size_t r = 1; r < next.size(); ++r) next[r] += next[r - 1];
    grouped.resize(count);
    for (size_t i = 0; i < count; ++i) grouped[next[region(i)]++] = make(i);
}

template <class RECORD, class KEY_OF, class MAKE>
std::vector<RECORD> group_by_table_region(uint32_t capacity, size_t count, KEY_OF key_of, MAKE make) {
    std::vector<RECORD> grouped;
    group_by_table_region(grouped, capacity, count, key_of, make);
    return grouped;
}

// Sets table[key_of(i)] = value_of(i) for i = 0 .. count-1 after one reservation for them all;
// for equal keys the last position wins, as plain assignments in position order would.
template <class KEY, class VALUE, class KEY_OF, class VALUE_OF>
void assign_in_slot_order(KTL::DENSE_HASH<KEY, VALUE>& table, size_t count, KEY_OF key_of, VALUE_OF value_of) {
    if (count == 0) return;
    table.reserve(uint32_t(table.size() + count));
    const auto grouped = group_by_table_region<std::pair<KEY, VALUE>>(
        table.capacity(), count, key_of, [&](size_t i) { return std::pair<KEY, VALUE>(key_of(i), value_of(i)); });
    for (const auto& [key, value] : grouped) table[key] = value;
}

}  // namespace FIT
