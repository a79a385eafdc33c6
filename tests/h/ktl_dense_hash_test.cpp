/*
 * Checks an open-addressing hash table and its set variant, down to the slot each key lands in.
 * Capacities are powers of two filled to at most three quarters, and erased slots stay marked
 * until a rebuild drops them. Many expectations follow from how insertion, erasure, reserve and
 * copying treat those marks, so slots_of records the layout as slot and key pairs. Random
 * operations are finally compared with the standard containers.
 */
#include "differential_check.h"
#include "ktl_dense_hash.h"
#include "ktl_dense_hash_set.h"
#include "ktl_geometry.h"
#include "ktl_strong_id.h"

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using INT_MAP = KTL::DENSE_HASH<int, int>;

// Pairs come in slot order, so two tables compare equal here only if each key sits in the same
// slot; values are not compared.
std::vector<std::pair<uint32_t, int>> slots_of(const INT_MAP& table) {
    std::vector<std::pair<uint32_t, int>> slots;
    for (auto it = table.begin(); it != table.end(); ++it) slots.emplace_back(it.slot(), it->key);
    return slots;
}

// The result is the smallest power of two, at least 2, whose three quarters hold the count: 48
// fits 64 exactly, 49 needs 128. The largest count is three quarters of 2^31, and one more would
// need 2^32, which a 32-bit capacity cannot hold.
TEST(KtlDenseHash, CapacityForACount) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},  {1, 2},   {2, 4},   {3, 4},          {4, 8},
                                                   {6, 8},  {7, 16},  {12, 16}, {13, 32},        {48, 64},
                                                   {49, 128}, {1610612736u, 1u << 31}};
    for (auto [count, capacity] : cases) EXPECT_EQ(INT_MAP::capacity_for(count), capacity) << count;
    EXPECT_THROW(INT_MAP::capacity_for(1610612737u), std::bad_alloc);
    EXPECT_THROW(INT_MAP::capacity_for(0xFFFFFFFFu), std::bad_alloc);
}

TEST(KtlDenseHash, InsertionsRebuildAtThreeQuarters) {
    const uint32_t capacity_after[] = {2, 4, 4, 8, 8, 8, 16, 16, 16, 16, 16, 16, 32};
    INT_MAP table;
    EXPECT_EQ(table.capacity(), 0u);
    for (int k = 0; k < 13; ++k) {
        table.insert(k, k);
        EXPECT_EQ(table.capacity(), capacity_after[k]) << "after insertion " << k + 1;
    }
    // The constructor argument counts entries, not slots: 12 entries need 16 slots.
    INT_MAP reserved(12);
    EXPECT_EQ(reserved.capacity(), 16u);
    EXPECT_EQ(reserved.size(), 0u);
}

TEST(KtlDenseHash, ReserveRebuildsOnlyWhenNeeded) {
    INT_MAP empty;
    // Reserving on a table without storage reports true even though the capacity stays 0.
    EXPECT_TRUE(empty.reserve(0));
    EXPECT_EQ(empty.capacity(), 0u);

    INT_MAP table;
    for (int k = 0; k < 10; ++k) table.insert(k, k);
    EXPECT_FALSE(table.reserve(12));
    EXPECT_TRUE(table.reserve(13));
    EXPECT_EQ(table.capacity(), 32u);
    EXPECT_EQ(table.size(), 10u);
}

TEST(KtlDenseHash, ProbesStartAtHashTimes37AndStepByGrowingStrides) {
    INT_MAP table(40);
    ASSERT_EQ(table.capacity(), 64u);
    EXPECT_EQ(table.find_slot(5), 57u);
    // Keys that differ by 64 share a first slot here: 5 x 37 = 185 and 69 x 37 = 2553 both leave
    // 57 modulo 64. The strides then grow by one each time.
    table.insert(5, 50);
    table.insert(69, 690);
    table.insert(133, 1330);  // 57 taken, 58 taken, then 60
    EXPECT_EQ(slots_of(table), (std::vector<std::pair<uint32_t, int>>{{57, 5}, {58, 69}, {60, 133}}));

    table.erase(69);  // erased slots are passed over, not reused
    EXPECT_EQ(table.find(133).slot(), 60u);
    EXPECT_EQ(table.find(69), table.end());
    EXPECT_EQ(table.insert(197, 1970).first.slot(), 63u);  // 57, 58 (erased), 60, 63
    EXPECT_EQ(table.erased_count(), 1u);

    table.erase(5);  // an erased first slot is passed over like any other
    EXPECT_EQ(table.find(133).slot(), 60u);
    EXPECT_EQ(table.find(5), table.end());
    EXPECT_EQ(table.find_slot(5), 3u);  // 57 and 58 erased, 60 and 63 taken, then 67 & 63
}

TEST(KtlDenseHash, PresentKeysKeepTheirValue) {
    INT_MAP table;
    table.insert(3, 30);
    const auto [it, inserted] = table.insert(3, 31);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(it->value, 30);
    EXPECT_EQ(table[3], 30);
    // Indexing an absent key inserts it with a zero value, which is why the size becomes 2.
    EXPECT_EQ(table[4], 0);
    EXPECT_EQ(table.size(), 2u);
    table[4] = 40;
    EXPECT_EQ(table.find(4)->value, 40);
    INT_MAP fresh;
    // Indexing a table without storage has to allocate before it can return a reference to write
    // through.
    fresh[7] += 5;
    EXPECT_EQ(fresh.capacity(), 2u);
    EXPECT_EQ(fresh[7], 5);
}

TEST(KtlDenseHash, AnEighthErasedRebuildsAtTheNextReserve) {
    const struct {
        int erased;
        bool rebuilt;
    } cases[] = {{1, false}, {2, true}};
    for (const auto& c : cases) {
        INT_MAP table;
        for (int k = 0; k < 10; ++k) table.insert(k, k);
        ASSERT_EQ(table.capacity(), 16u);
        for (int k = 0; k < c.erased; ++k) EXPECT_TRUE(table.erase(k));
        // The count asked for fits in 16 slots either way, so only the erased slots can cause a
        // rebuild: 1 x 8 is below 16, 2 x 8 reaches it.
        EXPECT_EQ(table.reserve(table.size() + 1), c.rebuilt) << c.erased;
        EXPECT_EQ(table.erased_count(), c.rebuilt ? 0u : 1u);
        EXPECT_EQ(table.size(), 10u - c.erased);
    }
}

TEST(KtlDenseHash, RebuildKeepingTheCapacityLaysOutLikeAFreshTable) {
    INT_MAP table;
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i) table.insert(static_cast<int>(random()), i);
    std::vector<int> keys;
    for (const auto& entry : table) keys.push_back(entry.key);
    // Every fifth key goes, 8 in all, which reaches the rebuild limit of 8 x 8 = 64 exactly.
    for (int i = 0; i < 8; ++i) table.erase(keys[static_cast<size_t>(i) * 5]);
    ASSERT_EQ(table.erased_count() * 8, table.capacity());
    const INT_MAP reinserted(table);  // many erased slots: a fresh table filled in slot order
    // The copy above had to be taken first, as this call drops the erased slots. The 33 entries
    // asked for still need 64 slots, so the capacity stays.
    EXPECT_TRUE(table.reserve(table.size() + 1));
    EXPECT_EQ(table.capacity(), 64u);
    EXPECT_EQ(table.erased_count(), 0u);
    EXPECT_EQ(slots_of(table), slots_of(reinserted));
}

TEST(KtlDenseHash, RebuildCanShrinkAndReinsertsInSlotOrder) {
    INT_MAP table;
    for (int k = 0; k < 40; ++k) table.insert(k, k);
    for (int k = 0; k < 38; ++k) table.erase(k);
    EXPECT_EQ(table.capacity(), 64u);
    // Erasing left the capacity at 64. This insertion triggers the rebuild, sized for its 3
    // entries, hence 4 slots.
    table.insert(100, 100);
    EXPECT_EQ(table.capacity(), 4u);
    EXPECT_EQ(table.erased_count(), 0u);
    EXPECT_EQ(table.find(39)->value, 39);

    INT_MAP small;  // a rebuild for fewer entries than the table holds grows again on the way
    for (int k = 0; k < 10; ++k) small.insert(k, k);
    small.erase(0);
    small.erase(1);
    // The rebuild is sized for one entry, but 8 have to be put back, and 8 exceeds three quarters
    // of 8, so it ends at 16.
    EXPECT_TRUE(small.reserve(1));
    EXPECT_EQ(small.capacity(), 16u);
    EXPECT_EQ(small.size(), 8u);
    for (int k = 2; k < 10; ++k) EXPECT_EQ(small.find(k)->value, k);
}

TEST(KtlDenseHash, CopyKeepsTheLayoutUnlessManySlotsAreErased) {
    INT_MAP source(40);
    for (int k : {5, 69, 133, 1, 2}) source.insert(k, k);
    const INT_MAP plain(source);
    EXPECT_EQ(slots_of(plain), slots_of(source));

    source.erase(69);  // 1 x 32 < 64: the erased slot is copied too
    const INT_MAP one_erased(source);
    EXPECT_EQ(one_erased.erased_count(), 1u);
    EXPECT_EQ(slots_of(one_erased), slots_of(source));
    EXPECT_EQ(one_erased.find(133).slot(), 60u);

    source.erase(1);  // 2 x 32 >= 64: re-inserted without erased slots
    const INT_MAP reinserted(source);
    EXPECT_EQ(reinserted.erased_count(), 0u);
    EXPECT_EQ(reinserted.capacity(), 64u);
    EXPECT_EQ(reinserted.size(), source.size());
    // Key 133 moves from slot 60 to 58, because 69 no longer occupies 58 when the entries go back
    // in.
    EXPECT_EQ(slots_of(reinserted), (std::vector<std::pair<uint32_t, int>>{{10, 2}, {57, 5}, {58, 133}}));
}

TEST(KtlDenseHash, MoveLeavesAnEmptyTable) {
    INT_MAP source;
    source.insert(1, 10);
    INT_MAP target;
    target.insert(2, 20);
    target = std::move(source);
    EXPECT_EQ(target.find(1)->value, 10);
    EXPECT_EQ(target.find(2), target.end());
    EXPECT_EQ(source.capacity(), 0u);
    EXPECT_EQ(source.size(), 0u);
    EXPECT_EQ(source.find(1), source.end());
    INT_MAP& alias = target;
    // Through the alias this is a move onto itself, which must not release the storage it is about
    // to take.
    target = std::move(alias);
    EXPECT_EQ(target.find(1)->value, 10);
}

TEST(KtlDenseHash, LookupsOnAConstTableDoNotInsert) {
    INT_MAP table;
    table.insert(1, 1);
    const INT_MAP& view = table;
    EXPECT_EQ(view.find(2), view.end());
    EXPECT_TRUE(view.contains(1));
    EXPECT_FALSE(view.contains(2));
    EXPECT_EQ(view.size(), 1u);
    // Without storage there is no slot to probe, so 0 is returned, which is not below the capacity
    // of 0.
    EXPECT_EQ(INT_MAP().find_slot(1), 0u);
}

TEST(KtlDenseHash, EraseThroughAnIteratorWhileIterating) {
    INT_MAP table;
    for (int k = 0; k < 20; ++k) table.insert(k, k);
    for (auto it = table.begin(); it != table.end(); ++it) {
        // Erasing only marks the slot and does not rebuild, so the iterator stays valid and can be
        // advanced past it.
        if (it->key % 2 == 0) table.erase(it);
    }
    EXPECT_EQ(table.size(), 10u);
    for (const auto& entry : table) EXPECT_EQ(entry.key % 2, 1);
}

TEST(KtlDenseHash, MatchesTheStandardMapUnderRandomOperations) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        differential_check_map<INT_MAP>(seed, 3000, 400);
        differential_check_set<KTL::DENSE_HASH_SET<int>>(seed, 3000, 400);
    }
}

// Empty tag types that only make ids and points of different spaces distinct types.
struct NODE_SPACE {};
struct DEVICE_SPACE {};
using NODE_ID = KTL::STRONG_ID<NODE_SPACE, unsigned, -1>;

TEST(KtlDenseHash, KeyAndValueKindsOfTheFitterState) {
    KTL::DENSE_HASH_SET<NODE_ID> nodes;
    for (unsigned i = 0; i < 100; ++i) nodes.insert(NODE_ID(i));
    EXPECT_TRUE(nodes.contains(NODE_ID(42)));
    auto copy = nodes;
    EXPECT_EQ(copy.size(), 100u);

    KTL::DENSE_HASH<std::string, NODE_ID> names;
    names.insert("lut", NODE_ID(0));
    names.insert(std::string("ff"), NODE_ID(1));
    EXPECT_EQ(names["ff"], NODE_ID(1));
    EXPECT_FALSE(names.insert("lut", NODE_ID(9)).second);

    KTL::DENSE_HASH<std::pair<int, int>, std::vector<int>> arcs;
    arcs[{1, 2}].push_back(3);
    // These insertions rebuild the table several times, so the vector stored under {1, 2} has to
    // survive being moved. No key {i, i} equals {1, 2}.
    for (int i = 0; i < 50; ++i) arcs[{i, i}].push_back(i);
    EXPECT_EQ(arcs[std::pair(1, 2)], std::vector<int>{3});
    KTL::DENSE_HASH<unsigned, KTL::POINT<2, short, DEVICE_SPACE>> placement;
    placement[7] = {3, 4};
    EXPECT_EQ(placement.find(7)->value.y, 4);
    KTL::DENSE_HASH_SET<const int*> pointers;
    const int values[2] = {};
    pointers.insert(&values[0]);
    // Both array elements are 0, so this would find a match if keys were compared by the
    // pointed-to value instead of the address.
    EXPECT_FALSE(pointers.contains(&values[1]));
}

}  // namespace
