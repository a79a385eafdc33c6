/*
 * Runs a seeded random series of inserts, erases and lookups on the container under test and on
 * its standard counterpart, and stops at the first difference. Both templates build the two
 * containers empty, apply one operation to both per step, then compare the full contents. A failed
 * assertion prints the step and leaves only the template function, so a caller that goes on must
 * check for the failure itself. The same seed, step count and key range repeat the same run.
 */
#pragma once
// Drives a hash map or set and a std::unordered_map/set with the same random operations and
// compares their contents after every step.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <unordered_set>

// MAP: insert(key, value) -> {iterator, inserted}, find, erase(key), iteration over {key, value}.
template <class MAP>
void differential_check_map(uint32_t seed, int steps, int key_range) {
    MAP table;
    std::unordered_map<int, int> reference;
    std::mt19937 random(seed);
    for (int step = 0; step < steps; ++step) {
        // Keys lie in 0 to key_range - 1, so key_range must be above zero. A range small against
        // the step count brings repeated inserts and erases of present keys.
        const int key = static_cast<int>(random() % key_range);
        // Two of four outcomes insert, one erases and one looks up, so inserts outnumber erases.
        switch (random() % 4) {
            case 0:
            case 1: {
                const int value = static_cast<int>(random());
                const bool inserted = table.insert(key, value).second;
                // The reference keeps the old value when the key is present. A table that
                // overwrote it would differ in the contents check.
                ASSERT_EQ(inserted, reference.emplace(key, value).second) << step;
                break;
            }
            case 2:
                table.erase(key);
                reference.erase(key);
                break;
            default: {
                const auto it = table.find(key);
                const auto expected = reference.find(key);
                ASSERT_EQ(it == table.end(), expected == reference.end()) << step;
                if (expected != reference.end()) {
                    ASSERT_EQ(it->value, expected->second) << step;
                }
            }
        }
        ASSERT_EQ(table.size(), reference.size()) << step;
        // Sorted copies make the comparison independent of either container's iteration order. A
        // key that the table's iteration yields twice fails the emplace.
        std::map<int, int> contents;
        for (const auto& entry : table) ASSERT_TRUE(contents.emplace(entry.key, entry.value).second) << step;
        ASSERT_EQ(contents, (std::map<int, int>(reference.begin(), reference.end()))) << step;
    }
}

// SET: insert(key) -> {iterator, inserted}, find, erase(key), iteration over keys.
template <class SET>
void differential_check_set(uint32_t seed, int steps, int key_range) {
    SET table;
    std::unordered_set<int> reference;
    std::mt19937 random(seed);
    for (int step = 0; step < steps; ++step) {
        const int key = static_cast<int>(random() % key_range);
        // A remainder of 2 erases, while 0 and 1 insert: two inserts to one erase on average.
        if (random() % 3 == 2) {
            table.erase(key);
            reference.erase(key);
        } else {
            ASSERT_EQ(table.insert(key).second, reference.insert(key).second) << step;
        }
        ASSERT_EQ(table.find(key) == table.end(), !reference.contains(key)) << step;
        std::set<int> contents;
        for (int k : table) ASSERT_TRUE(contents.insert(k).second) << step;
        ASSERT_EQ(contents, (std::set<int>(reference.begin(), reference.end()))) << step;
    }
}
