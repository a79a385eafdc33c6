// Look-ups of the PLL counter delay table: which rows count for a device and a setting, and which
// value wins for a corner.
#include "ccl/ccl_ktl.h"
#include "pll/tavro_pll_counter_delays.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Checks how rows of the delay table are gathered into a map from corner to step delay. A row
// counts for the device asked about if that device is its base device, or its own device when it
// has no base. Where several counting rows share a corner, the last in table order wins. Most
// tests are entries of one case list that run through look_up, which selects where base devices
// come from; a separate test watches the base-device query itself.
constexpr DEV_DEVICE_ENUM device(int value) { return static_cast<DEV_DEVICE_ENUM>(value); }

enum class BASE_DEVICES {
    NONE,              // no device has a base device
    SHARED_885_917,    // devices 885 and 917 have the base device 9000
    CATALOGUE,         // the suite's part manager (845 -> 804, 889 -> 840)
};

// Two of the sources are small functions passed to the general look-up, which keeps those cases
// independent of the part manager. DEV_DEVICE_INVALID as an answer means that the device has no
// base.
PLL_CORNER_DELAY_MAP look_up(BASE_DEVICES bases, DEV_DEVICE_ENUM asked, const std::string& setting) {
    switch (bases) {
        case BASE_DEVICES::NONE:
            return pll_counter_delays_by_corner(pll_counter_delay_table(), asked, setting,
                                                [](DEV_DEVICE_ENUM) { return DEV_DEVICE_INVALID; });
        case BASE_DEVICES::SHARED_885_917:
            return pll_counter_delays_by_corner(pll_counter_delay_table(), asked, setting, [](DEV_DEVICE_ENUM d) {
                return d == 885 || d == 917 ? device(9000) : DEV_DEVICE_INVALID;
            });
        case BASE_DEVICES::CATALOGUE: return get_pll_counter_delays_by_corner(asked, setting);
    }
    return {};
}

// The number of entries covers the whole map, while values and absent name just the corners that
// matter to the case.
struct LOOKUP_CASE {
    const char* name;
    BASE_DEVICES bases;
    int device;
    const char* setting;
    uint32_t entries;
    std::vector<std::pair<std::string, int>> values;
    std::vector<std::string> absent;
};
// Lets the test framework print a case by its name in messages. It is found through the namespace
// of LOOKUP_CASE and has to stay there.
void PrintTo(const LOOKUP_CASE& c, std::ostream* out) { *out << c.name; }

class PllCounterDelays : public testing::TestWithParam<LOOKUP_CASE> {};

TEST_P(PllCounterDelays, EntriesAndTheValuesThatWin) {
    const LOOKUP_CASE& c = GetParam();
    const PLL_CORNER_DELAY_MAP delays = look_up(c.bases, device(c.device), c.setting);
    EXPECT_EQ(delays.size(), c.entries);
    for (const auto& [corner, value] : c.values) {
        // Stops before at() is reached for a corner that is not in the map.
        ASSERT_TRUE(delays.contains(corner)) << corner;
        EXPECT_EQ(delays.at(corner), value) << corner;
    }
    for (const std::string& corner : c.absent) EXPECT_FALSE(delays.contains(corner)) << corner;
    if (c.entries == 0) {
        // A look-up without matching rows must still return a map created with its usual bucket
        // count, not a default one.
        EXPECT_EQ(delays.bucket_count(), ktl_hash_lite_get_next_prime(60));
    }
}

// With the shared base, rows of 885 (327) and 917 (326) meet under 9000, and the later 326 wins;
// asking for 885 itself finds nothing, as its rows now count for 9000. In the catalogue, 840 has
// 33 corners of its own and gains the two 125c corners of 889, making 35. The case name becomes
// part of the test name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Lookup, PllCounterDelays,
    testing::Values(
        LOOKUP_CASE{"LastOfThreeRowsWins", BASE_DEVICES::NONE, 885, "n_coarse", 12,
                    {{"MIN_fast_900mv_-40c", 140}, {"MIN_fast_900mv_100c", 147}, {"3_slow_900mv_100c", 327}}, {}},
        LOOKUP_CASE{"LastOfSixRowsWins", BASE_DEVICES::NONE, 899, "n_buf", 12, {{"MIN_fast_900mv_100c", 667}}, {}},
        LOOKUP_CASE{"RenamedCornerOfMCoarse", BASE_DEVICES::NONE, 804, "m_coarse", 33,
                    {{"MIN_fast_900mv_100c-40c", 136}}, {"MIN_fast_900mv_100c"}},
        LOOKUP_CASE{"OtherSettingsKeepTheCorner", BASE_DEVICES::NONE, 804, "m_fine", 33,
                    {{"MIN_fast_900mv_100c", 34}}, {"MIN_fast_900mv_100c-40c"}},
        LOOKUP_CASE{"FourCornerDevice", BASE_DEVICES::NONE, 889, "m_buf", 4,
                    {{"MIN_fast_900mv_125c", 677}, {"MIN_fast_900mv_-40c", 581}, {"3_slow_900mv_125c", 1250},
                     {"3_slow_900mv_-40c", 1292}}, {}},
        LOOKUP_CASE{"ReferenceClockHasNoRows", BASE_DEVICES::NONE, 885, "ref_clk_delay", 0, {}, {}},
        LOOKUP_CASE{"FeedbackClockHasNoRows", BASE_DEVICES::NONE, 804, "fb_clk_delay", 0, {}, {}},
        LOOKUP_CASE{"SettingNameIsCaseSensitive", BASE_DEVICES::NONE, 885, "N_COARSE", 0, {}, {}},
        LOOKUP_CASE{"DeviceWithoutRows", BASE_DEVICES::NONE, 700, "n_coarse", 0, {}, {}},
        LOOKUP_CASE{"SharedBaseMergesInTableOrder", BASE_DEVICES::SHARED_885_917, 9000, "n_coarse", 12,
                    {{"3_slow_900mv_100c", 326}}, {}},
        LOOKUP_CASE{"RowOfADeviceWithAnotherBaseIsSkipped", BASE_DEVICES::SHARED_885_917, 885, "n_coarse", 0, {}, {}},
        LOOKUP_CASE{"CatalogueMergesABaseDeviceWithItsDerived", BASE_DEVICES::CATALOGUE, 840, "m_buf", 35,
                    {{"MIN_fast_900mv_125c", 677}, {"3_slow_900mv_125c", 1250}}, {}},
        LOOKUP_CASE{"CatalogueDerivedDeviceAloneHasNoRows", BASE_DEVICES::CATALOGUE, 845, "m_buf", 0, {}, {}},
        LOOKUP_CASE{"CatalogueBaseDeviceKeepsItsCorners", BASE_DEVICES::CATALOGUE, 804, "m_buf", 33,
                    {{"2_slow_900mv_100c", 1211}, {"3_slow_800mv_100c", 1537}}, {}}),
    [](const testing::TestParamInfo<LOOKUP_CASE>& info) { return std::string(info.param.name); });

TEST(PllCounterDelaysQueries, ThePartManagerIsAskedOncePerRowAndTheMapsAreFresh) {
    std::vector<DEV_DEVICE_ENUM> asked;
    const auto query = [&](DEV_DEVICE_ENUM d) {
        asked.push_back(d);
        return DEV_DEVICE_INVALID;
    };
    PLL_CORNER_DELAY_MAP first = pll_counter_delays_by_corner(pll_counter_delay_table(), device(885), "m_buf", query);
    // The query runs for every row, also for those of other devices or settings. This is checked
    // before the second look-up, which appends to the same list.
    ASSERT_EQ(asked.size(), pll_counter_delay_table().size());
    for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i], pll_counter_delay_table()[i].device) << i;

    // Changes the caller's map to show that the next look-up builds a new one and does not hand
    // out shared or cached data.
    first.insert(std::string("caller's own"), 1);
    const PLL_CORNER_DELAY_MAP second =
        pll_counter_delays_by_corner(pll_counter_delay_table(), device(885), "m_buf", query);
    EXPECT_EQ(second.size(), 12u);
    EXPECT_FALSE(second.contains("caller's own"));
}

}  // namespace
