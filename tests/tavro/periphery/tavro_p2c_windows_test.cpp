// Slack windows: bands of setup slack, each band's window guard-banded, on maps filled by hand.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <map>
#include <string>
#include <vector>

namespace p2c_windows_test {
namespace {

// A transfer by its destination id (source 1): setup slack and, when present, hold shortfall.
struct TRANSFER {
    int destination;
    int setup;
    // fill enters this in the hold map even when it is 0, so every transfer filled that way has
    // both entries. A test that wants a key in one map alone inserts it by hand.
    int shortfall;
};

using WINDOWS = std::map<int, SLACK_WINDOW>;  // destination -> window

WINDOWS windows_of(const TAVRO_P2C_WINDOW_MAP& map) {
    WINDOWS windows;
    // Dropping the source from the key loses nothing while every transfer starts at source 1. With
    // a second source, two keys with one destination would collapse into one entry, and the later
    // one would win.
    for (const auto& [key, window] : map) windows[key.second] = window;
    return windows;
}

void fill(TAVRO_P2C_SLACK_MAP& setup, TAVRO_P2C_SLACK_MAP& hold, const std::vector<TRANSFER>& transfers) {
    for (const TRANSFER& t : transfers) {
        setup.insert(TAVRO_P2C_KEY{1, t.destination}, t.setup);
        hold.insert(TAVRO_P2C_KEY{1, t.destination}, t.shortfall);
    }
}

TAVRO_TEST_DIE one_wire_die() {
    TAVRO_TEST_DIE die;
    die.elements = {DEV_ELEMENT_WIRE_SHORT};
    return die;
}

struct TavroP2cWindows : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        journal_clear();
        run = std::make_unique<TAVRO_P2C_RUN>(one_wire_die());
        context = run->context();
    }
    void TearDown() override {
        // The context came from the run, so it goes first, then the run, and the shared state is
        // reset once neither is left.
        context.reset();
        run.reset();
        tavro_close_run_and_reset_state();
    }
    std::unique_ptr<TAVRO_P2C_RUN> run;
    std::unique_ptr<TAVRO_PERIPHERY_TO_CORE_PLACEMENT> context;
};

TEST_F(TavroP2cWindows, BandsShareTheirGuardbandedWindow) {
    struct CASE {
        const char* name;
        std::vector<TRANSFER> transfers;
        WINDOWS expected;
    };
    // The expected pairs are {min, max}. Min is 150 plus 1.1 times the band's largest shortfall,
    // and max is 0.9 times its smallest setup slack minus 150, with the fraction dropped. For
    // slack 1200 and shortfall 50 that is 150 + 55 = 205 and 1080 - 150 = 930. A band is the
    // distance from the lowest slack divided by the granularity: (1200 - 300) / 153 gives 5. In
    // the second case 1000 / 6 gives 166, so 730 falls in band 5 and the top slack 900 in band 6,
    // one past the count.
    const std::vector<CASE> cases = {
        {"worked example: g 153, bands 0, 5 and 15", {{10, 300, 0}, {11, 1200, 50}, {12, 2600, 0}},
         {{10, {150, 120}}, {11, {205, 930}}, {12, {150, 2190}}}},
        {"-100..900: n 6, g 166, 900 in band 6 alone", {{10, -100, 0}, {11, 730, 0}, {12, 900, 100}},
         {{10, {150, -240}}, {11, {150, 507}}, {12, {260, 660}}}},
        {"all equal: one band, largest shortfall", {{10, 500, 0}, {11, 500, 40}, {12, 500, 20}},
         {{10, {194, 300}}, {11, {194, 300}}, {12, {194, 300}}}},
        {"a negative slack alone", {{10, -200, 0}}, {{10, {150, -330}}}},
        {"shortfall 100, slack 1000", {{10, 1000, 100}}, {{10, {260, 750}}}},
        // 2200 is a band of its own with bands of 166, but shares 2001's band of 500.
        {"L 2000 uses the small granularity", {{10, 2000, 0}, {11, 2200, 0}, {12, 3000, 0}},
         {{10, {150, 1650}}, {11, {150, 1830}}, {12, {150, 2550}}}},
        {"L 2001 uses the large one", {{10, 2001, 0}, {11, 2200, 0}, {12, 3001, 0}},
         {{10, {150, 1650}}, {11, {150, 1650}}, {12, {150, 2550}}}},
    };
    for (const CASE& c : cases) {
        // A placement per case keeps the slack and window maps of one case out of the next.
        TAVRO_PERIPHERY_TO_CORE_PLACEMENT fresh(run->fixture.env.get());
        fill(fresh.p2c_max_delay_map(), fresh.p2c_min_delay_map(), c.transfers);
        fresh.compute_p2c_slack_windows();
        EXPECT_EQ(windows_of(fresh.p2c_slack_window_map()), c.expected) << c.name;
    }
}

TEST_F(TavroP2cWindows, C2pUsesItsOwnMapsAndAbsoluteGuardbands) {
    fill(context->c2p_max_delay_map(), context->c2p_min_delay_map(), {{10, 300, 0}, {11, 1200, 50}, {12, 2600, 0}});
    context->compute_c2p_slack_windows();
    EXPECT_EQ(windows_of(context->c2p_slack_window_map()), (WINDOWS{{10, {150, 120}}, {11, {205, 930}}, {12, {150, 2190}}}));
    // The same transfers give the same windows as in the p2c direction, so only the empty p2c map
    // shows that the two directions do not write into each other.
    EXPECT_TRUE(context->p2c_slack_window_map().empty());
}

TEST_F(TavroP2cWindows, AnEmptyMapWritesNothingAndPrintsNothing) {
    cfg_set_on("tavro_verbose_p2c_placement");
    cfg_set_value("debug_msg", "on");
    // Made after both options are set, unlike the fixture's context, which SetUp has already built
    // by then.
    TAVRO_PERIPHERY_TO_CORE_PLACEMENT verbose(run->fixture.env.get());
    msg_clear_debug_lines();
    verbose.compute_p2c_slack_windows();
    EXPECT_TRUE(verbose.p2c_slack_window_map().empty());
    EXPECT_EQ(debug_text(), "");
}

TEST_F(TavroP2cWindows, AKeyWithoutHoldEntryGetsNoWindowAndLeavesTheHoldMapAlone) {
    fill(context->c2p_max_delay_map(), context->c2p_min_delay_map(), {{10, 300, 0}});
    // Key 11 has setup slack but no hold entry, and key 12 the reverse, so only key 10 is in both
    // maps and gets a window: 0.9 * 300 - 150 = 120.
    context->c2p_max_delay_map().insert(TAVRO_P2C_KEY{1, 11}, 400);
    context->c2p_min_delay_map().insert(TAVRO_P2C_KEY{1, 12}, 30);  // a shortfall without setup slack
    context->compute_c2p_slack_windows();
    EXPECT_EQ(windows_of(context->c2p_slack_window_map()), (WINDOWS{{10, {150, 120}}}));
    // Keys 10 and 12 are the two entries. A look-up that inserts a default for an absent key, as
    // operator[] on a standard map does, would add key 11 and make it three.
    EXPECT_EQ(context->c2p_min_delay_map().size(), 2u);
    EXPECT_FALSE(context->c2p_min_delay_map().contains(TAVRO_P2C_KEY{1, 11}));
}

TEST_F(TavroP2cWindows, VerboseLinesListBandsInAscendingOrder) {
    cfg_set_on("tavro_verbose_p2c_placement");
    cfg_set_value("debug_msg", "on");
    TAVRO_PERIPHERY_TO_CORE_PLACEMENT verbose(run->fixture.env.get());
    // The highest slack goes in first, so the ascending order checked below cannot come from the
    // order of insertion.
    fill(verbose.p2c_max_delay_map(), verbose.p2c_min_delay_map(), {{12, 2600, 0}, {10, 300, 0}, {11, 1200, 50}});
    msg_clear_debug_lines();
    verbose.compute_p2c_slack_windows();
    const std::string text = debug_text();
    EXPECT_NE(text.find("p2c slack window before grouping:"), std::string::npos);
    EXPECT_NE(text.find("max slack range: 300->2600, group size is 15 with granularity 153"), std::string::npos);
    // The line breaks and the four spaces make each search match a whole line, so the 5 of band 15
    // is not taken for band 5.
    const size_t band0 = text.find("\n    0\n"), band5 = text.find("\n    5\n"), band15 = text.find("\n    15\n");
    // One check is enough for all three: npos is the largest size_t, so a missing band 0 or band 5
    // fails the comparison in which it stands on the left.
    ASSERT_NE(band15, std::string::npos);
    EXPECT_LT(band0, band5);
    EXPECT_LT(band5, band15);
    EXPECT_NE(text.find("            final min after guardband :205 max:930"), std::string::npos);
    EXPECT_NE(text.find("   (1, 11) ->  205  930"), std::string::npos);
}

}  // namespace
}  // namespace p2c_windows_test
