/*
 * Checks a chained hash table and its set variant, whose entries sit in separately linked nodes
 * spread over a prime number of buckets. New nodes go to the head of their chain, so iteration
 * order is predictable and is used to observe growth, copying and rehashing. Nodes keep their
 * address when the buckets grow, and erased ones are reused. Iterators remember the bucket count
 * they were made with, which lets them report misuse after a rehash. Random and very large
 * workloads are compared with standard containers.
 */
#include "differential_check.h"
#include "internal_error_capture.h"
#include "ktl_dense_hash_set.h"
#include "ktl_geometry.h"
#include "ktl_hash_lite.h"
#include "ktl_hash_set_lite.h"
#include "ktl_strong_id.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace {

using INT_MAP = KTL_HASH_LITE<int, int>;

// Works for tables whose entries have a key member. The set iterates over bare keys, so its tests
// build their vectors from the iterators directly.
template <class TABLE>
std::vector<int> keys_in_order(const TABLE& table) {
    std::vector<int> keys;
    for (const auto& entry : table) keys.push_back(entry.key);
    return keys;
}

// A new table already reports 61 buckets, and looking up or erasing in it must work before the
// first insertion.
TEST(KtlHashLite, NewTableHasTheLibraryBucketCountAndNoEntries) {
    INT_MAP table;
    EXPECT_EQ(table.bucket_count(), ktl_hash_lite_get_next_prime(60));
    EXPECT_EQ(table.bucket_count(), 61u);
    EXPECT_EQ(table.begin(), table.end());
    EXPECT_EQ(table.find(3), table.end());
    EXPECT_FALSE(table.erase(3));
    EXPECT_EQ(KTL_HASH_SET_LITE<int>().bucket_count(), 61u);
}

TEST(KtlHashLite, InsertingAPresentKeyKeepsTheStoredValue) {
    INT_MAP table;
    const auto [first, inserted] = table.insert(7, 70);
    EXPECT_TRUE(inserted);
    const auto [again, inserted_again] = table.insert(7, 71);
    EXPECT_FALSE(inserted_again);
    // Comparing addresses shows that the second insertion returns the stored entry itself and not
    // an equal one.
    EXPECT_EQ(&*again, &*first);
    EXPECT_EQ(table.at(7), 70);
    EXPECT_EQ(table.size(), 1u);
}

// The limit is checked after counting the new entry: four fifths of 61 is 48.8, so 48 entries stay
// and the 49th grows the table to 97. Likewise 97 buckets hold 77 entries and 149 hold 119.
TEST(KtlHashLite, GrowsWhenTheSizeExceedsFourFifthsOfTheBuckets) {
    const struct {
        int inserts;
        uint32_t buckets;
    } cases[] = {{48, 61}, {49, 97}, {77, 97}, {78, 149}, {119, 149}, {120, 227}};
    for (const auto& c : cases) {
        INT_MAP table;
        for (int k = 0; k < c.inserts; ++k) table.insert(k, k);
        EXPECT_EQ(table.bucket_count(), c.buckets) << c.inserts;
        EXPECT_EQ(keys_in_order(table).size(), static_cast<size_t>(c.inserts));
    }
    INT_MAP table;
    for (int k = 0; k < 48; ++k) table.insert(k, k);
    const int* value = &table.at(5);
    auto grown = table.insert(70, 70).first;  // bucket 9 of 61, then bucket 70 of 97
    EXPECT_EQ(&table.at(5), value);           // nodes do not move on growth
    EXPECT_EQ(grown->key, 70);
    // Bucket 70 lies behind the keys 0 to 47, so the next position is the end. Advancing also
    // checks the bucket count, so the returned iterator has to carry the new one, 97.
    EXPECT_EQ(++grown, table.end());  // the iterator of the growing insertion can be advanced
}

TEST(KtlHashLite, IterationFollowsBucketsAndChainsFromTheirHeads) {
    INT_MAP table;
    for (int k : {3, 61, 1, 0, 122, 62}) table.insert(k, 0);  // buckets of 61: 0 {0, 61, 122}, 1 {1, 62}
    EXPECT_EQ(keys_in_order(table), (std::vector<int>{122, 0, 61, 62, 1, 3}));
}

// Erased nodes form a stack: key 2 went last, so key 3 gets its node and key 4 gets the node of
// key 1. With the stack empty, key 5 needs a new node.
TEST(KtlHashLite, ErasedNodesAreReusedMostRecentFirst) {
    INT_MAP table;
    table.insert(1, 10);
    table.insert(2, 20);
    int* first = &table.at(1);
    int* second = &table.at(2);
    table.erase(1);
    table.erase(2);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(&table.insert(3, 30).first->value, second);
    EXPECT_EQ(&table.insert(4, 40).first->value, first);
    int* fresh = &table.insert(5, 50).first->value;
    EXPECT_NE(fresh, first);
    EXPECT_NE(fresh, second);
    EXPECT_EQ(keys_in_order(table), (std::vector<int>{3, 4, 5}));
}

TEST(KtlHashLite, AtThrowsForAnAbsentKey) {
    INT_MAP table;
    // The first pass looks in a table that has never had an entry, the second in one with a single
    // other key. Both must throw the same message.
    for (bool populated : {false, true}) {
        if (populated) table.insert(1, 1);
        try {
            table.at(2);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "KTL_HASH_LITE key-not-found");
        }
    }
}

// Copying walks each chain from its head and puts each entry at the head of the new chain. Bucket
// 0 reads 122, 61, 0 in the source and 0, 61, 122 in the copy.
TEST(KtlHashLite, CopyReversesEachChain) {
    INT_MAP source;
    for (int k : {0, 61, 122, 1, 62}) source.insert(k, k * 10);
    source.erase(1);
    const INT_MAP copy(source);
    EXPECT_EQ(copy.bucket_count(), source.bucket_count());
    EXPECT_EQ(keys_in_order(source), (std::vector<int>{122, 61, 0, 62}));
    EXPECT_EQ(keys_in_order(copy), (std::vector<int>{0, 61, 122, 62}));
    EXPECT_EQ(copy.at(122), 1220);
    EXPECT_EQ(copy.size(), 4u);
}

// The copy takes over the bucket count of 13 but no entries, and must accept insertions although
// its source had none left to copy.
TEST(KtlHashLite, CopyOfAnEmptiedTableStartsAfresh) {
    INT_MAP source;
    source.rehash(13);
    source.insert(1, 1);
    source.erase(1);
    INT_MAP copy(source);
    EXPECT_EQ(copy.bucket_count(), 13u);
    EXPECT_EQ(copy.begin(), copy.end());
    copy.insert(2, 2);
    EXPECT_EQ(copy.at(2), 2);
}

TEST(KtlHashLite, RehashBeforeTheFirstInsertionOnlySetsTheCount) {
    INT_MAP table;
    table.rehash(11);
    EXPECT_EQ(table.bucket_count(), 11u);
    // Four fifths of 11 is 8.8, so 8 entries fit and the ninth makes the table grow.
    for (int k = 0; k < 8; ++k) table.insert(k, k);  // threshold 8
    EXPECT_EQ(table.bucket_count(), 11u);
    table.insert(8, 8);
    EXPECT_EQ(table.bucket_count(), ktl_hash_lite_50_percent_increase_size(11));
    // A count of 0 asks for the next larger size, so the growth step is applied once more to the
    // current count.
    table.rehash(0);
    EXPECT_EQ(table.bucket_count(), ktl_hash_lite_50_percent_increase_size(ktl_hash_lite_50_percent_increase_size(11)));
    // Every bucket count used here is above 8, so each key sits alone in the bucket of its own
    // number.
    EXPECT_EQ(keys_in_order(table), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(KtlHashLite, MoveTakesTheStorage) {
    INT_MAP source;
    source.insert(1, 10);
    INT_MAP target;
    target.insert(2, 20);
    // The old entry of target has to go, which the size of 1 confirms, and the source is left
    // without buckets.
    target = std::move(source);
    EXPECT_EQ(target.at(1), 10);
    EXPECT_EQ(target.size(), 1u);
    EXPECT_EQ(source.bucket_count(), 0u);
    EXPECT_EQ(source.size(), 0u);
    EXPECT_EQ(source.begin(), source.end());
    INT_MAP& alias = target;
    target = std::move(alias);  // moving onto itself keeps the entries
    EXPECT_EQ(target.at(1), 10);
    INT_MAP constructed(std::move(target));
    EXPECT_EQ(constructed.at(1), 10);
}

// A value whose construction can fail on demand: negative numbers throw. The constructor is not
// explicit, so insert can be given a plain int.
struct THROWING_VALUE {
    THROWING_VALUE(int v) : value(v) {  // converts like a number
        if (v < 0) throw std::runtime_error("negative");
    }
    int value;
};

TEST(KtlHashLite, FailedValueConstructionLeavesTheTableUnchanged) {
    KTL_HASH_LITE<int, THROWING_VALUE> table;
    table.insert(1, 1);
    // Key 62 falls into bucket 1 of 61, the same as key 1, so a node linked before its value was
    // built would show up in the chain that the next lookups walk.
    EXPECT_THROW(table.insert(62, -1), std::runtime_error);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.find(62), table.end());
    EXPECT_EQ(table.at(1).value, 1);
}

// An iterator compares its stored bucket count with that of the table, so each stale case must
// change the count: 49 entries turn 61 into 97, and rehash(7) turns 61 into 7. The line field
// separates the two map iterators, 177 and 278, whose condition text is the same.
TEST(KtlHashLite, IteratorChecksAreInternalErrors) {
    const struct {
        const char* name;
        std::function<void()> misuse;
        const char* condition;
        const char* file;
        int line;
    } cases[] = {
        {"map iterator after growth",
         [] {
             INT_MAP table;
             table.insert(0, 0);
             auto it = table.begin();
             for (int k = 1; k < 49; ++k) table.insert(k, k);
             ++it;
         },
         "(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())", "h/ktl_hash_lite_sys", 177},
        {"const map iterator after rehash",
         [] {
             INT_MAP table;
             table.insert(0, 0);
             // std::as_const selects the const begin(), so that the check of the const iterator is
             // the one reached.
             INT_MAP::const_iterator it = std::as_const(table).begin();
             table.rehash(7);
             ++it;
         },
         "(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())", "h/ktl_hash_lite_sys", 278},
        {"map iterator without a table", [] { ++INT_MAP::iterator(); },
         "(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())", "h/ktl_hash_lite_sys", 177},
        {"map iterator positioned on no table", [] { INT_MAP::iterator it(static_cast<INT_MAP*>(nullptr)); },
         "hash != 0", "h/ktl_hash_lite_sys", 153},
        {"set iterator after rehash",
         [] {
             KTL_HASH_SET_LITE<int> set;
             set.insert(0);
             auto it = set.begin();
             set.rehash(7);
             ++it;
         },
         "(m_set != 0) && (m_bucket_cnt == m_set->bucket_count())", "h/ktl_hash_set_lite_sys", 160},
    };
    for (const auto& c : cases) {
        const MSG_INTERNAL_ERROR_ABORT error = internal_error_of(c.misuse);
        EXPECT_EQ(error.condition, c.condition) << c.name;
        EXPECT_EQ(error.module, "TAVRO") << c.name;
        EXPECT_EQ(error.file, c.file) << c.name;
        EXPECT_EQ(error.line, c.line) << c.name;
    }
}

TEST(KtlHashLite, SetKeepsKeysInChains) {
    KTL_HASH_SET_LITE<int> set;
    for (int k : {61, 0, 5}) EXPECT_TRUE(set.insert(k).second);
    EXPECT_FALSE(set.insert(0).second);
    // Keys 61 and 0 share bucket 0 and the later one leads the chain; the copy below turns that
    // chain around.
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{0, 61, 5}));
    KTL_HASH_SET_LITE<int> copy(set);
    EXPECT_EQ(std::vector<int>(copy.begin(), copy.end()), (std::vector<int>{61, 0, 5}));
    KTL_HASH_SET_LITE<int> negative;
    // The hash has to be taken as unsigned: 0xFFFFFFFF modulo 61 is 56, whereas a signed remainder
    // would be -1 and no valid bucket.
    negative.insert(-1);  // bucket of 0xFFFFFFFF modulo 61
    EXPECT_TRUE(negative.contains(-1));
}

TEST(KtlHashLite, MatchesTheStandardMapUnderRandomOperations) {
    // Fixed seeds make a failing sequence repeatable.
    for (uint32_t seed : {1u, 2u, 3u}) {
        differential_check_map<INT_MAP>(seed, 3000, 400);
        differential_check_set<KTL_HASH_SET_LITE<int>>(seed, 3000, 400);
    }
}

// A table big enough that its nodes and bucket array lie in huge pages keeps every entry
// through growth, erasure, copy and move, and frees what it took.
TEST(KtlHashLite, BigTableKeepsItsEntriesThroughEraseCopyAndMove) {
    INT_MAP table;
    std::unordered_map<int, int> reference;
    for (int k = 0; k < 400000; ++k) {
        table.insert(k * 7, k);
        reference.emplace(k * 7, k);
    }
    // Every third key goes, 133334 of them, leaving 266666 entries spread over nearly all parts of
    // the table.
    for (int k = 0; k < 400000; k += 3) {
        table.erase(k * 7);
        reference.erase(k * 7);
    }
    const INT_MAP copy = table;
    const INT_MAP moved = std::move(table);
    for (const INT_MAP* kept : {&copy, &moved}) {
        // The copy has its chains reversed, so contents are compared through a map that ignores
        // order.
        std::unordered_map<int, int> contents;
        for (const auto& entry : *kept) contents.emplace(entry.key, entry.value);
        EXPECT_EQ(contents, reference);
    }
}

// Key and value kinds of the fitter state and the passes that use the chained tables.
struct DEVICE_SPACE {};
// An empty tag that keeps constraint ids a type of their own.
struct CONSTRAINT_SPACE {};
using BOX = KTL::BBOX<2, short, DEVICE_SPACE>;
using CONSTRAINT_ID = KTL::STRONG_ID<CONSTRAINT_SPACE>;

TEST(KtlHashLite, KeyAndValueKindsOfTheFitterState) {
    KTL_HASH_LITE<KTL_SMALL_VECTOR<BOX>, KTL_SMALL_VECTOR<CONSTRAINT_ID>> regions;
    const BOX boxes[] = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}, {{0, 0}, {1, 1}}};
    KTL_SMALL_VECTOR<BOX> key;
    key.append_range(boxes, boxes + 3);
    KTL_SMALL_VECTOR<CONSTRAINT_ID> ids;
    const CONSTRAINT_ID id(4);
    ids.append_range(&id, &id + 1);
    // The key is passed as an lvalue and stays usable for the lookups below, while the ids are
    // moved into the table.
    regions.insert(key, std::move(ids));
    auto copy = regions;
    auto moved = std::move(regions);
    // The copy is taken before regions is moved from, and both tables must find the entry by
    // comparing the boxes in the key.
    EXPECT_EQ(copy.at(key)[0], id);
    EXPECT_EQ(moved.at(key)[0], id);

    KTL_HASH_LITE<std::string, std::variant<int, std::string>> parameters;
    parameters.insert(std::string("width"), 5);
    parameters.insert("name", std::string("lut"));
    // Relinks the entries into more buckets, after which the string key must still be found with
    // its variant value intact.
    parameters.rehash(0);
    EXPECT_EQ(std::get<std::string>(parameters.at("name")), "lut");
    EXPECT_EQ(parameters.find("missing"), parameters.end());

    struct REGION_SPACE {};
    struct NODE_SPACE {};
    using NODE_ID = KTL::STRONG_ID<NODE_SPACE, unsigned, -1>;
    KTL_HASH_LITE<KTL::STRONG_ID<REGION_SPACE>, KTL::DENSE_HASH_SET<NODE_ID>> region_nodes;
    KTL::DENSE_HASH_SET<NODE_ID> nodes;
    nodes.insert(NODE_ID(3));
    region_nodes.insert(KTL::STRONG_ID<REGION_SPACE>(1), std::move(nodes));
    // A capacity of 0 shows that the set was moved into the table and not copied.
    EXPECT_EQ(nodes.capacity(), 0u);
    KTL_HASH_LITE<KTL::STRONG_ID<REGION_SPACE>, KTL::DENSE_HASH_SET<NODE_ID>> loaded;
    loaded = std::move(region_nodes);
    EXPECT_TRUE(loaded.at(KTL::STRONG_ID<REGION_SPACE>(1)).contains(NODE_ID(3)));
}

}  // namespace
