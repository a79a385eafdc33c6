// The placer's flat map: after any sequence of inserts and erases (runs of colliding keys broken
// in the middle, the table grown past what it was sized for) it answers as a standard map does.
#include "fitter/fmain/fitter_placer_flat_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

TEST(FitterPlacerFlatMap, AnswersAsAStandardMapThroughInsertsErasesAndGrowth) {
    struct CASE {
        size_t expected;   // what the table is sized for
        uint32_t keys;     // keys drawn from 0 .. keys - 1
        int operations;
    };
    for (const CASE& c : {CASE{4, 24, 2000}, CASE{64, 48, 5000}, CASE{1000, 100000, 5000}}) {
        PLACER_FLAT_MAP<int> map(c.expected);
        std::map<uint32_t, int> reference;
        std::mt19937 random(7);
        for (int i = 0; i < c.operations; ++i) {
            const uint32_t key = std::uniform_int_distribution<uint32_t>(0, c.keys - 1)(random);
            if (random() % 3 == 0) {
                map.erase(key);
                reference.erase(key);
            } else {
                map[key] += i;
                reference[key] += i;
            }
        }
        ASSERT_EQ(map.size(), reference.size()) << c.expected;
        for (uint32_t key = 0; key < c.keys; ++key) {
            const auto found = reference.find(key);
            const int* value = map.find(key);
            ASSERT_EQ(value != nullptr, found != reference.end()) << c.expected << ": key " << key;
            if (value) {
                EXPECT_EQ(*value, found->second) << c.expected << ": key " << key;
            }
        }
    }
}
