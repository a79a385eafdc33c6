// Grouping by first member within compatibility classes: which items join which group, and which
// pairs are tested in which order (the order the merge checks are made in). The numbering of key
// words: equal strings share a number, and strings that differ in any word, in length or as a
// prefix of another get numbers of their own, also once the table has grown.
#include "dsp/tavro_mac_merge_key_index.h"
#include "dsp/tavro_mac_merge_signatures.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using PAIRS = std::vector<std::pair<size_t, size_t>>;

TEST(TavroGroupByFirst, GroupsLaterItemsOfTheClassThatJoinTheFirst) {
    struct CASE {
        const char* name;
        std::vector<int> classes;
        std::set<std::pair<size_t, size_t>> refused;  // pairs whose test fails; every other passes
        std::vector<int> expected_groups;
        PAIRS expected_tests;
    };
    const CASE cases[] = {
        {"one class", {0, 0, 0}, {}, {0, 0, 0}, {{0, 1}, {0, 2}}},
        {"interleaved classes", {0, 1, 0, 1}, {}, {0, 1, 0, 1}, {{0, 2}, {1, 3}}},
        {"class -1 stays alone and is never tested", {0, -1, 0}, {}, {0, 1, 0}, {{0, 2}}},
        {"a refused item starts a later group", {0, 0, 0}, {{0, 1}}, {0, 1, 0}, {{0, 1}, {0, 2}}},
        {"a refused item's group takes the next refused one", {0, 0, 0, 0}, {{0, 1}, {0, 3}}, {0, 1, 0, 1}, {{0, 1}, {0, 2}, {0, 3}, {1, 3}}},
        {"joiners leave the list between two refused items", {0, 0, 0, 0, 0}, {{0, 1}, {0, 3}, {1, 3}},
         {0, 1, 0, 2, 0}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 3}}},
        {"no items", {}, {}, {}, {}},
    };
    for (const CASE& c : cases) {
        PAIRS tests;
        const std::vector<int> groups = tavro_group_by_first(c.classes, [&](size_t first, size_t other) {
            tests.emplace_back(first, other);
            return !c.refused.contains({first, other});
        });
        EXPECT_EQ(groups, c.expected_groups) << c.name;
        EXPECT_EQ(tests, c.expected_tests) << c.name;
    }
}

using INDEX_WORDS = std::vector<uintptr_t>;

int index_number_of(TAVRO_MAC_MERGE_KEY_INDEX& index, const INDEX_WORDS& words) { return index.find_or_add(words.data(), words.size()).first; }

TEST(TavroMacMergeKeyIndex, NumbersStringsInOrderOfFirstAppearance) {
    const struct {
        INDEX_WORDS words;
        int number;
    } cases[] = {
        {{1, 2, 3}, 0}, {{1, 2}, 1}, {{1, 2, 3, 0}, 2}, {{}, 3}, {{1, 2, 3}, 0}, {{3, 2, 1}, 4}, {{1, 2}, 1}, {{}, 3}, {{0}, 5},
    };
    TAVRO_MAC_MERGE_KEY_INDEX index;
    for (const auto& c : cases) EXPECT_EQ(index_number_of(index, c.words), c.number) << c.words.size();
    EXPECT_EQ(index.size(), 6u);
}

TEST(TavroMacMergeKeyIndex, KeepsNumbersWhileTheTableGrows) {
    TAVRO_MAC_MERGE_KEY_INDEX index;
    constexpr uintptr_t COUNT = 1000;
    for (uintptr_t i = 0; i < COUNT; ++i) {
        const auto [number, added] = index.find_or_add(INDEX_WORDS{i, i % 7, 5}.data(), 3);
        EXPECT_TRUE(added);
        EXPECT_EQ(number, static_cast<int>(i));
    }
    for (uintptr_t i = 0; i < COUNT; ++i) {
        const auto [number, added] = index.find_or_add(INDEX_WORDS{i, i % 7, 5}.data(), 3);
        EXPECT_FALSE(added) << i;
        EXPECT_EQ(number, static_cast<int>(i));
    }
    EXPECT_EQ(index.size(), COUNT);
}

}  // namespace
