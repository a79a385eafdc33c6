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

// The records a sequence yields, grouped by the region of a table of that capacity (a power of
// two) in which each record's key is probed first, keeping sequence order within a region: a
// counting sort on the slot's high bits. `for_each(visit)` must call `visit(key, make)` once per
// record, in the same order each time it is called (twice): `make()` builds the record, and is
// called only in the second pass. The sequence is read in order, and the records, taken in turn,
// visit the table forward one region at a time. `grouped` is overwritten; its storage is reused,
// so a caller that groups again and again touches no new memory.
template <class RECORD, class FOR_EACH>
void group_sequence_by_table_region(std::vector<RECORD>& grouped, uint32_t capacity, size_t count, FOR_EACH for_each) {
    constexpr int REGION_BITS = 11;  // 2048 regions: their write positions stay in the cache
    const int shift = std::max(0, std::countr_zero(capacity) - REGION_BITS);
    std::vector<uint32_t> next(((capacity - 1) >> shift) + 2, 0);
    for_each([&](const auto& key, auto&&) { ++next[(first_probe_slot(key, capacity) >> shift) + 1]; });
    for (size_t r = 1; r < next.size(); ++r) next[r] += next[r - 1];
    grouped.resize(count);
    for_each([&](const auto& key, auto&& make) { grouped[next[first_probe_slot(key, capacity) >> shift]++] = make(); });
}

// The records make(i) for i = 0 .. count-1, grouped by the table region of key_of(i) as above.
template <class RECORD, class KEY_OF, class MAKE>
void group_by_table_region(std::vector<RECORD>& grouped, uint32_t capacity, size_t count, KEY_OF key_of, MAKE make) {
    group_sequence_by_table_region(grouped, capacity, count, [&](auto visit) {
        for (size_t i = 0; i < count; ++i) visit(key_of(i), [&] { return make(i); });
    });
}

template <class RECORD, class KEY_OF, class MAKE>
std::vector<RECORD> group_by_table_region(uint32_t capacity, size_t count, KEY_OF key_of, MAKE make) {
    std::vector<RECORD> grouped;
    group_by_table_region(grouped, capacity, count, key_of, make);
    return grouped;
}

// Sets table[key] = value for the `count` entries that `for_each(visit)` yields as
// `visit(key, value)`, in the same order each time it is called (twice), after one reservation
// for them all; for equal keys the last wins, as plain assignments in sequence order would.
template <class KEY, class VALUE, class FOR_EACH>
void assign_sequence_in_slot_order(KTL::DENSE_HASH<KEY, VALUE>& table, size_t count, FOR_EACH for_each) {
    if (count == 0) return;
    table.reserve(uint32_t(table.size() + count));
    std::vector<std::pair<KEY, VALUE>> grouped;
    group_sequence_by_table_region(grouped, table.capacity(), count, [&](auto visit) {
        for_each([&](const KEY& key, const VALUE& value) { visit(key, [&] { return std::pair<KEY, VALUE>(key, value); }); });
    });
    for (const auto& [key, value] : grouped) table[key] = value;
}

// Sets table[key_of(i)] = value_of(i) for i = 0 .. count-1, as above.
template <class KEY, class VALUE, class KEY_OF, class VALUE_OF>
void assign_in_slot_order(KTL::DENSE_HASH<KEY, VALUE>& table, size_t count, KEY_OF key_of, VALUE_OF value_of) {
    assign_sequence_in_slot_order(table, count, [&](auto visit) {
        for (size_t i = 0; i < count; ++i) visit(key_of(i), value_of(i));
    });
}

}  // namespace FIT
