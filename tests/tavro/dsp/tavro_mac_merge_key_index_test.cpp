// Numbering of word strings by the key index: equal strings share a number, and strings that
// differ in any word, in length or as a prefix of another get numbers of their own, also once the
// table has grown.
#include "dsp/tavro_mac_merge_key_index.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using WORDS = std::vector<uintptr_t>;

int number_of(TAVRO_MAC_MERGE_KEY_INDEX& index, const WORDS& words) { return index.find_or_add(words.data(), words.size()).first; }

TEST(TavroMacMergeKeyIndex, NumbersStringsInOrderOfFirstAppearance) {
    const struct {
        WORDS words;
        int number;
    } cases[] = {
        {{1, 2, 3}, 0}, {{1, 2}, 1}, {{1, 2, 3, 0}, 2}, {{}, 3}, {{1, 2, 3}, 0}, {{3, 2, 1}, 4}, {{1, 2}, 1}, {{}, 3}, {{0}, 5},
    };
    TAVRO_MAC_MERGE_KEY_INDEX index;
    for (const auto& c : cases) EXPECT_EQ(number_of(index, c.words), c.number) << c.words.size();
    EXPECT_EQ(index.size(), 6u);
}

TEST(TavroMacMergeKeyIndex, KeepsNumbersWhileTheTableGrows) {
    TAVRO_MAC_MERGE_KEY_INDEX index;
    constexpr uintptr_t COUNT = 1000;
    for (uintptr_t i = 0; i < COUNT; ++i) {
        const auto [number, added] = index.find_or_add(WORDS{i, i % 7, 5}.data(), 3);
        EXPECT_TRUE(added);
        EXPECT_EQ(number, static_cast<int>(i));
    }
    for (uintptr_t i = 0; i < COUNT; ++i) {
        const auto [number, added] = index.find_or_add(WORDS{i, i % 7, 5}.data(), 3);
        EXPECT_FALSE(added) << i;
        EXPECT_EQ(number, static_cast<int>(i));
    }
    EXPECT_EQ(index.size(), COUNT);
}

}  // namespace
