// Element look-up and the live range over paged storage.
#include "tdb_paged_storage_sys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ids map to pages of 256 entries, and the tests check that look-up and iteration agree on which
// ids are live. One storage serves both: its first page is missing, one edge is deleted, and the
// count ends inside the second page.
struct EDGE {
    int32_t from;  // -1 marks a deleted edge
    int32_t to;
};

// Pages 0 (missing), 1 (ids 256..511) with edge 300 deleted; count 400.
KTL_PAGED_STORAGE<EDGE> storage_with_gaps() {
    KTL_PAGED_STORAGE<EDGE> storage;
    storage.pages.resize(2);
    storage.pages[1].reset(new EDGE[256]);
    // Storing the id in from lets a test tell that the right slot was returned, not just some
    // slot.
    for (int32_t i = 0; i < 256; ++i) storage.pages[1][i] = {i + 256, 0};
    storage.pages[1][300 - 256].from = -1;
    // Slots for ids 400 to 511 are filled as well, so only the count can exclude them.
    storage.count = 400;
    return storage;
}

TEST(TdbPagedStorage, GetRejectsWhatIsNotALiveElement) {
    const KTL_PAGED_STORAGE<EDGE> storage = storage_with_gaps();
    struct CASE {
        int32_t id;
        bool found;
    };
    const CASE cases[] = {{-1, false}, {0, false}, {255, false}, {256, true}, {300, false},
                          {399, true}, {400, false}, {511, false}};
    for (const CASE& c : cases) {
        const EDGE* edge = tdb_get_paged_entry(storage, c.id);
        EXPECT_EQ(edge != nullptr, c.found) << "id " << c.id;
        if (edge != nullptr) {
            EXPECT_EQ(edge->from, c.id);
        }
    }
}

TEST(TdbPagedStorage, LiveRangeStartsAfterAMissingPage) {
    const KTL_PAGED_STORAGE<EDGE> storage = storage_with_gaps();
    std::vector<uint32_t> ids;
    for (auto it = tdb_live_range(storage).begin(); !(it == tdb_live_range(storage).end()); ++it) {
        ASSERT_NE(*it, nullptr);
        ids.push_back(it.id());
    }
    ASSERT_EQ(ids.size(), 400u - 256u - 1u);
    EXPECT_EQ(ids.front(), 256u);
    // Indexes 0 to 43 hold ids 256 to 299; the deleted 300 is skipped, so index 44 holds 301.
    EXPECT_EQ(ids[300 - 256], 301u);
    EXPECT_EQ(ids.back(), 399u);

    KTL_PAGED_STORAGE<EDGE> empty;
    EXPECT_TRUE(tdb_live_range(empty).begin() == tdb_live_range(empty).end());
}

}  // namespace
