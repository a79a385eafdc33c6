/*
 * Tests the walk over live entries of a paged array and, separately, the test for numeric path
 * components. Storage is built from a list of live ids, then read back through
 * paged_array_valid_range, and the ids met are compared with those expected. Missing pages and
 * deleted entries both have to be skipped.
 */
#include "kdb_path.h"
#include "ktl_paged_array.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ENTRY {  // 40 bytes, first word -1 when deleted
    int32_t first_word;
    int32_t data[9];
};

// Pages given by their live ids; a page with no entry in the list is null.
KTL_PAGED_STORAGE<ENTRY> storage_with(uint32_t pages, const std::vector<uint32_t>& live, uint32_t count) {
    KTL_PAGED_STORAGE<ENTRY> storage;
    storage.pages.resize(pages);
    storage.count = count;
    for (uint32_t id : live) {
        // The high bits of an id choose the page and the low eight the slot: id 300 is slot 44 of
        // page 1. Ids must lie below pages * 256.
        auto& page = storage.pages[id >> 8];
        if (page == nullptr) {
            page = std::make_unique<ENTRY[]>(256);
            // make_unique zeroes the page, and a first word of 0 would pass for a live entry, so
            // the slots are marked deleted first.
            for (uint32_t i = 0; i < 256; ++i) page[i].first_word = -1;
        }
        page[id & 255] = ENTRY{static_cast<int32_t>(id), {}};
    }
    return storage;
}

std::vector<uint32_t> live_ids(const KTL_PAGED_STORAGE<ENTRY>& storage, uint32_t first, uint32_t end) {
    std::vector<uint32_t> ids;
    const auto range = paged_array_valid_range(storage, first, end);
    for (auto it = range.begin(); it != range.end(); ++it) {
        // storage_with stores the id in the first word, so this catches an iterator whose id and
        // entry have drifted apart.
        EXPECT_EQ(static_cast<uint32_t>((*it).first_word), it.id());
        ids.push_back(it.id());
    }
    return ids;
}

TEST(KtlPagedArray, RangeVisitsLiveEntriesInIdOrder) {
    const struct {
        const char* name;
        uint32_t pages;
        std::vector<uint32_t> live;
        uint32_t first, end;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"first page missing", 2, {256, 300}, 0, 301, {256, 300}},
        {"deleted entries skipped", 1, {0, 2, 255}, 0, 256, {0, 2, 255}},
        {"nothing live", 2, {}, 0, 512, {}},
        {"ids beyond the pages", 1, {5}, 0, 700, {5}},
        {"sub-range", 2, {1, 5, 260}, 2, 260, {5}},
        {"empty range", 1, {0}, 0, 0, {}},
    };
    // The end is exclusive, so the sub-range 2 to 260 leaves out id 260, and it may lie past the
    // last page.
    for (const auto& c : cases) {
        const auto storage = storage_with(c.pages, c.live, c.end);
        EXPECT_EQ(live_ids(storage, c.first, c.end), c.expected) << c.name;
    }
    const auto storage = storage_with(2, {300}, 301);
    // Slot 299 is deleted within an existing page, while 5000 falls on page 19 of a two-page
    // array; both give null.
    EXPECT_EQ(paged_array_live_entry(storage, 299), nullptr);
    EXPECT_EQ(paged_array_live_entry(storage, 300)->first_word, 300);
    EXPECT_EQ(paged_array_live_entry(storage, 5000), nullptr);
}

TEST(KdbPath, NumericComponents) {
    // A lone zero is numeric but leading zeros are not, and bytes above 0x7F are refused.
    const std::pair<std::string, bool> cases[] = {
        {"0", true},    {"7", true},    {"120", true},   {"", false},       {"007", false},
        {"12a", false}, {"-1", false},  {"\xB2", false}, {"1\xB9", false},  {"\xD9\xA3", false}};
    for (const auto& [text, numeric] : cases) EXPECT_EQ(kdb_path_is_numeric(text), numeric) << text;
}

}  // namespace
