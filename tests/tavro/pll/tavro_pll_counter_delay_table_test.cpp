// Invariants of the PLL counter delay table: its size, vocabulary, block layout, repeats, value
// ranges and the rows whose values are fixed.
#include "pll/tavro_pll_counter_delay_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using TRIPLE = std::tuple<int, std::string, std::string>;

// The order of the rows is part of what is tested here: look-ups let a later row replace an
// earlier one with the same triple, so sorting or regrouping the table could change results.
const PLL_COUNTER_DELAY_TABLE& table() { return pll_counter_delay_table(); }

TRIPLE triple_of(const PLL_COUNTER_DELAY_ROW& row) { return {row.device, row.counter_setting, row.timing_corner}; }

// Row numbers count from 1, so row_number(1) is table()[0] and the last row is 2592. Passing 0
// would wrap around to the largest size_t.
const PLL_COUNTER_DELAY_ROW& row_number(size_t number) { return table().at(number - 1); }

// Whatever lacks this prefix is treated as a slow corner by the tests below.
bool is_fast(const std::string& corner) { return corner.starts_with("MIN_fast_"); }

// Grade and temperature of a 900mv corner name ("3_slow_900mv_100c" -> {"3", "100c"}).
std::pair<std::string, std::string> grade_and_temperature(const std::string& corner) {
    // Cuts at the first and the last underscore. The minus sign in "-40c" is no separator, so
    // "3_slow_900mv_-40c" gives {"3", "-40c"}. A fast corner gives "MIN" as its grade.
    const size_t first = corner.find('_');
    return {corner.substr(0, first), corner.substr(corner.rfind('_') + 1)};
}

const std::vector<std::string> SETTINGS = {"m_coarse", "m_fine", "m_buf", "n_coarse", "n_fine", "n_buf"};

TEST(PllCounterDelayTable, RowCountsBySettingAndDevice) {
    // The count is an ASSERT because the later checks have little meaning for a table of another
    // size. It equals 6 settings times 432 rows.
    ASSERT_EQ(table().size(), 2592u);
    std::map<std::string, int> by_setting;
    std::map<int, int> by_device;
    for (const PLL_COUNTER_DELAY_ROW& row : table()) {
        ++by_setting[row.counter_setting];
        ++by_device[row.device];
    }
    for (const std::string& setting : SETTINGS) EXPECT_EQ(by_setting[setting], 432) << setting;
    // Checked after the loop, whose operator[] would add a missing setting with count 0. The loop
    // has then already failed for it, so this line is left to catch settings outside the list.
    EXPECT_EQ(by_setting.size(), SETTINGS.size());
    // The first eleven devices add up to 1008 rows and the last eight, with 198 each, to 1584.
    // These are the two stretches whose layout is tested below.
    const std::map<int, int> expected_devices = {
        {885, 144}, {899, 144}, {917, 144}, {926, 144}, {914, 168}, {911, 72}, {896, 48},
        {908, 48},  {912, 48},  {889, 24},  {928, 24},  {741, 198}, {745, 198}, {746, 198},
        {747, 198}, {798, 198}, {804, 198}, {840, 198}, {845, 198}};
    EXPECT_EQ(by_device, expected_devices);
}

TEST(PllCounterDelayTable, CornerNamesComeFromTheVocabulary) {
    // The fast corners are this renamed one, 3 voltages times 3 temperatures, and one at 125c, 11
    // in all. The slow ones are 8 pairs of grade and voltage times 3 temperatures, plus one at
    // 125c, 25 in all.
    std::set<std::string> vocabulary = {"MIN_fast_900mv_100c-40c"};
    for (const char* voltage : {"900mv", "850mv", "800mv"})
        for (const char* temperature : {"-40c", "0c", "100c"})
            vocabulary.insert(std::string("MIN_fast_") + voltage + "_" + temperature);
    vocabulary.insert("MIN_fast_900mv_125c");
    const std::pair<const char*, std::vector<const char*>> slow_voltages[] = {
        {"1", {"900mv", "vid1"}}, {"2", {"900mv", "850mv", "vid2"}}, {"3", {"900mv", "800mv", "vid3a"}}};
    for (const auto& [grade, voltages] : slow_voltages)
        for (const char* voltage : voltages)
            for (const char* temperature : {"-40c", "0c", "100c"})
                vocabulary.insert(std::string(grade) + "_slow_" + voltage + "_" + temperature);
    vocabulary.insert("3_slow_900mv_125c");
    // Guards the expectation itself: two equal names would silently collapse in the set.
    ASSERT_EQ(vocabulary.size(), 36u);

    std::set<std::string> used;
    for (const PLL_COUNTER_DELAY_ROW& row : table()) used.insert(row.timing_corner);
    // Equality of the sets works both ways: no row uses an unknown corner, and no corner of the
    // vocabulary goes unused.
    EXPECT_EQ(used, vocabulary);
}

TEST(PllCounterDelayTable, FirstStretchIsBlocksOfTwoFastAndTwoSlowCorners) {
    // The two orders differ only in which of m_coarse and n_buf comes first.
    const std::vector<std::string> order_a = {"m_coarse", "n_buf", "m_fine", "n_coarse", "n_fine", "m_buf"};
    const std::vector<std::string> order_b = {"n_buf", "m_coarse", "m_fine", "n_coarse", "n_fine", "m_buf"};
    int blocks_a = 0, blocks_b = 0;
    for (size_t block = 0; block < 42; ++block) {
        // A block is 6 settings times 4 corners, 24 rows, and 42 blocks make the 1008 rows of this
        // stretch. Block 1, group 3 starts at index 24 + 12 = 36.
        const size_t first = block * 24;
        std::vector<std::string> settings;
        std::vector<std::string> corners;
        for (size_t group = 0; group < 6; ++group) {
            settings.push_back(table()[first + group * 4].counter_setting);
            std::vector<std::string> group_corners;
            for (size_t k = 0; k < 4; ++k) {
                const PLL_COUNTER_DELAY_ROW& row = table()[first + group * 4 + k];
                EXPECT_EQ(row.device, table()[first].device) << "block " << block;
                EXPECT_EQ(row.counter_setting, settings.back()) << "block " << block;
                group_corners.push_back(row.timing_corner);
            }
            // The first group sets the corner sequence, and the other five must repeat it in the
            // same order.
            if (group == 0) corners = group_corners;
            EXPECT_EQ(group_corners, corners) << "block " << block;
        }
        blocks_a += settings == order_a;
        blocks_b += settings == order_b;
        std::set<std::string> fast_temperatures, slow_temperatures, slow_grades;
        for (const std::string& corner : corners) {
            EXPECT_NE(corner.find("_900mv_"), std::string::npos) << corner;
            const auto [grade, temperature] = grade_and_temperature(corner);
            (is_fast(corner) ? fast_temperatures : slow_temperatures).insert(temperature);
            if (!is_fast(corner)) slow_grades.insert(grade);
        }
        // Four corners with two different fast temperatures and the same two slow ones leave
        // exactly two corners on each side.
        EXPECT_EQ(fast_temperatures.size(), 2u) << "block " << block;
        EXPECT_EQ(fast_temperatures, slow_temperatures) << "block " << block;
        EXPECT_EQ(slow_grades.size(), 1u) << "block " << block;
    }
    // 21 and 21 add up to all 42 blocks, so no block may use a third order.
    EXPECT_EQ(blocks_a, 21);
    EXPECT_EQ(blocks_b, 21);
}

TEST(PllCounterDelayTable, SecondStretchIsEightEqualBlocks) {
    const std::vector<int> devices = {804, 840, 745, 741, 845, 746, 747, 798};
    const std::vector<std::string> order = {"n_buf", "n_coarse", "n_fine", "m_coarse", "m_fine", "m_buf"};
    for (size_t block = 0; block < devices.size(); ++block) {
        // A block holds 33 groups of 6 rows. A group has one corner and runs through the six
        // settings in a fixed order.
        for (size_t k = 0; k < 198; ++k) {
            const PLL_COUNTER_DELAY_ROW& row = table()[1008 + block * 198 + k];
            const PLL_COUNTER_DELAY_ROW& first_block = table()[1008 + k];
            ASSERT_EQ(row.device, devices[block]) << k;
            EXPECT_EQ(row.counter_setting, order[k % 6]) << k;
            EXPECT_EQ(row.timing_corner, first_block.timing_corner) << k;
            EXPECT_EQ(row.step_delay, first_block.step_delay) << k;
            // k / 6 * 6 rounds down to the first row of the group, an n_buf row, which always
            // carries the plain corner name. For k = 63 that is 60, while 63 % 6 = 3 makes the row
            // itself m_coarse, the one setting whose corner is renamed.
            const std::string& group_corner = table()[1008 + block * 198 + k / 6 * 6].timing_corner;
            const bool renamed = row.counter_setting == "m_coarse" && group_corner == "MIN_fast_900mv_100c";
            EXPECT_EQ(row.timing_corner, renamed ? "MIN_fast_900mv_100c-40c" : group_corner) << k;
        }
    }
}

TEST(PllCounterDelayTable, EveryDeviceHasTheSameCornersForEverySetting) {
    std::map<std::pair<int, std::string>, std::set<std::string>> corners;
    for (const PLL_COUNTER_DELAY_ROW& row : table()) {
        std::string corner = row.timing_corner;
        // The renamed corner is folded back to its plain name. Otherwise m_coarse would differ
        // from the other five settings on the eight devices of the second stretch.
        if (corner == "MIN_fast_900mv_100c-40c") corner = "MIN_fast_900mv_100c";
        corners[{row.device, row.counter_setting}].insert(corner);
    }
    // A count can be lower than the rows per setting, because repeated corners collapse in the
    // set: device 885 has 144 / 6 = 24 rows per setting but 12 corners.
    const std::map<int, size_t> expected_corner_counts = {
        {885, 12}, {899, 12}, {917, 12}, {926, 12}, {914, 14}, {911, 8}, {896, 6}, {908, 6}, {912, 6}, {889, 4},
        {928, 4}, {741, 33}, {745, 33}, {746, 33}, {747, 33}, {798, 33}, {804, 33}, {840, 33}, {845, 33}};
    for (const auto& [device, count] : expected_corner_counts) {
        // The reference stays valid while operator[] below may add entries, because inserting into
        // a std::map does not move existing elements.
        const std::set<std::string>& reference = corners[{device, "m_coarse"}];
        EXPECT_EQ(reference.size(), count) << device;
        for (const std::string& setting : SETTINGS) {
            // make_pair is needed here: braces do not protect a comma inside a macro argument,
            // parentheses do.
            EXPECT_EQ(corners[std::make_pair(device, setting)], reference) << device;
        }
    }
}

TEST(PllCounterDelayTable, RepeatedTriplesFollowThePattern) {
    std::map<TRIPLE, std::vector<size_t>> rows_of;
    // Rows are added in table order, so each list is ascending and its last element is the row
    // that a look-up would keep.
    for (size_t i = 0; i < table().size(); ++i) rows_of[triple_of(table()[i])].push_back(i + 1);
    EXPECT_EQ(rows_of.size(), 2160u);

    std::map<size_t, int> repeat_counts;
    int disagreeing = 0;
    for (const auto& [triple, rows] : rows_of) {
        if (rows.size() == 1) continue;
        ++repeat_counts[rows.size()];
        // The last row number is the largest, so this one check places all repeats in the first
        // stretch.
        EXPECT_LE(rows.back(), 1008u);
        EXPECT_NE(std::get<2>(triple).find("_900mv_"), std::string::npos);
        int low = 1 << 30, high = -(1 << 30);
        for (size_t number : rows) {
            low = std::min(low, row_number(number).step_delay);
            high = std::max(high, row_number(number).step_delay);
        }
        // Repeats may differ by one unit at most. Device 885, n_coarse, "MIN_fast_900mv_-40c" has
        // 141 in rows 14 and 519 but 140 in row 830, and counts as one disagreeing triple.
        EXPECT_LE(high - low, 1);
        disagreeing += high != low;
    }
    // 234 triples repeat and cover 264 + 198 + 24 + 180 = 666 rows. The other 1926 triples have
    // one row each, which gives 2592 rows and 2160 triples.
    EXPECT_EQ(repeat_counts, (std::map<size_t, int>{{2, 132}, {3, 66}, {4, 6}, {6, 30}}));
    EXPECT_EQ(disagreeing, 25);
}

TEST(PllCounterDelayTable, StepDelaysLieInTheRangeOfTheirSetting) {
    const std::map<std::string, std::pair<int, int>> ranges = {
        {"m_coarse", {136, 397}}, {"m_fine", {34, 100}},  {"m_buf", {474, 1537}},
        {"n_coarse", {140, 368}}, {"n_fine", {34, 91}},   {"n_buf", {506, 1515}}};
    std::map<std::string, std::pair<int, int>> seen;
    for (const PLL_COUNTER_DELAY_ROW& row : table()) {
        // The first row of a setting starts the range with its own value at both ends; later rows
        // can only widen it.
        auto [it, first] = seen.try_emplace(row.counter_setting, row.step_delay, row.step_delay);
        it->second.first = std::min(it->second.first, row.step_delay);
        it->second.second = std::max(it->second.second, row.step_delay);
    }
    // The limits must be reached, not merely respected, so a change to the smallest or largest
    // value of a setting fails even if it narrows the range.
    EXPECT_EQ(seen, ranges);
}

TEST(PllCounterDelayTable, PinnedRows) {
    struct PINNED {
        size_t row;
        int device;
        const char* setting;
        const char* corner;
        int step_delay;
    };
    // The picks include repeats that agree (15 and 327) and one that does not (830 against 14 and
    // 519), the renamed corner next to its plain neighbour (1072 and 1073), and both ends of the
    // table.
    const PINNED pinned[] = {
        {1, 885, "m_coarse", "MIN_fast_900mv_100c", 155},
        {14, 885, "n_coarse", "MIN_fast_900mv_-40c", 141},
        {15, 885, "n_coarse", "3_slow_900mv_100c", 327},
        {327, 885, "n_coarse", "3_slow_900mv_100c", 327},
        {519, 885, "n_coarse", "MIN_fast_900mv_-40c", 141},
        {591, 917, "n_coarse", "3_slow_900mv_100c", 326},
        {735, 917, "n_coarse", "3_slow_900mv_100c", 326},
        {830, 885, "n_coarse", "MIN_fast_900mv_-40c", 140},
        {1044, 804, "m_buf", "3_slow_800mv_100c", 1537},
        {1072, 804, "m_coarse", "MIN_fast_900mv_100c-40c", 136},
        {1073, 804, "m_fine", "MIN_fast_900mv_100c", 34},
        {2592, 798, "m_buf", "2_slow_900mv_100c", 1211},
    };
    for (const PINNED& p : pinned) {
        const PLL_COUNTER_DELAY_ROW& row = row_number(p.row);
        EXPECT_EQ(row.device, p.device) << p.row;
        EXPECT_EQ(row.counter_setting, p.setting) << p.row;
        EXPECT_EQ(row.timing_corner, p.corner) << p.row;
        EXPECT_EQ(row.step_delay, p.step_delay) << p.row;
    }
    int largest = 0, renamed = 0;
    for (const PLL_COUNTER_DELAY_ROW& row : table()) {
        if (row.step_delay == 1537) {
            ++largest;
            EXPECT_EQ(row.timing_corner, "3_slow_800mv_100c");
        }
        // One renamed row in each of the eight equal blocks gives 8.
        renamed += row.timing_corner == "MIN_fast_900mv_100c-40c";
    }
    EXPECT_EQ(largest, 8) << "the largest value only in the eight equal blocks";
    EXPECT_EQ(renamed, 8);
}

}  // namespace
