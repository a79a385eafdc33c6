// Filling a terminal table region by region: the content must be what plain assignments in
// position order give, whatever the table's size and the keys' order.
#include "fitter/fit/fit_slot_order.h"
#include "fitter/fit/fit_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <utility>
#include <vector>

namespace {

using FIT::ITERM;
using FIT::NODE_ID;
using SLOT_TABLE = KTL::DENSE_HASH<ITERM, int>;

ITERM slot_term(uint32_t node, uint16_t port) { return ITERM{NODE_ID(node), FIT::IPORT{FIT::IPORT_TYPE_ID(port), 0}}; }

std::map<std::pair<uint32_t, uint16_t>, int> slot_content(const SLOT_TABLE& table) {
    std::map<std::pair<uint32_t, uint16_t>, int> entries;
    for (const auto& entry : table) entries[{entry.key.node.value, entry.key.port.port_type.value}] = entry.value;
    return entries;
}

// Each case: the keys assigned in position order (value = position) over a table that may
// already hold entries.
struct SLOT_FILL_CASE {
    const char* name;
    std::vector<ITERM> before;  // assigned -1 first, one by one
    std::vector<ITERM> keys;
};

std::vector<ITERM> slot_terms(uint32_t count, uint32_t repeat_every) {
    std::vector<ITERM> keys;
    for (uint32_t i = 0; i < count; ++i) keys.push_back(slot_term(repeat_every ? i % repeat_every : i, uint16_t(i % 3)));
    return keys;
}

TEST(FitSlotOrder, AssignsAsPlainAssignmentsInPositionOrder) {
    const SLOT_FILL_CASE cases[] = {
        {"nothing", {}, {}},
        {"one", {}, {slot_term(4, 1)}},
        {"a repeated key keeps its last value", {}, {slot_term(1, 0), slot_term(2, 0), slot_term(1, 0), slot_term(3, 0), slot_term(1, 0)}},
        {"entries present are kept or overwritten", {slot_term(7, 0), slot_term(1, 0)}, {slot_term(1, 0), slot_term(9, 2)}},
        // Beyond 2048 slots several slots share a region; repeats land in one region.
        {"many distinct keys", {}, slot_terms(20000, 0)},
        {"many keys, each met several times", {}, slot_terms(30000, 5000)},
    };
    for (const SLOT_FILL_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SLOT_TABLE expected, filled;
        for (const ITERM& key : c.before) expected[key] = filled[key] = -1;
        for (size_t i = 0; i < c.keys.size(); ++i) expected[c.keys[i]] = int(i);
        FIT::assign_in_slot_order(filled, c.keys.size(), [&](size_t i) { return c.keys[i]; }, [](size_t i) { return int(i); });
        EXPECT_EQ(slot_content(filled), slot_content(expected));
        EXPECT_EQ(filled.size(), expected.size());
    }
}

TEST(FitSlotOrder, GroupsByRegionKeepingPositionOrderWithin) {
    const std::vector<ITERM> keys = slot_terms(10000, 0);
    for (const uint32_t capacity : {1u, 64u, 2048u, 1u << 16}) {
        SCOPED_TRACE(capacity);
        const auto grouped = FIT::group_by_table_region<uint32_t>(
            capacity, keys.size(), [&](size_t i) { return keys[i]; }, [](size_t i) { return uint32_t(i); });
        ASSERT_EQ(grouped.size(), keys.size());
        const int shift = std::max(0, std::countr_zero(capacity) - 11);
        std::vector<bool> seen(keys.size(), false);
        for (size_t k = 0; k < grouped.size(); ++k) {
            seen[grouped[k]] = true;
            if (k == 0) continue;
            const uint32_t region = FIT::first_probe_slot(keys[grouped[k]], capacity) >> shift;
            const uint32_t before = FIT::first_probe_slot(keys[grouped[k - 1]], capacity) >> shift;
            ASSERT_LE(before, region) << "at " << k;
            if (before == region) {
                ASSERT_LT(grouped[k - 1], grouped[k]) << "at " << k;
            }
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
    }
}

}  // namespace
