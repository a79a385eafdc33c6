/*
 * Checks what the optimiser takes from project options, INI values and the recompile state when it
 * is constructed. The tests share one pattern: open a design, store the inputs, make the
 * optimiser, then read the result through the probe. Inputs have to be in place before
 * make_optimiser, as changing them later would not show in the values read. Cases run in loops
 * within one process, so INI values and the recompile director are cleared before the next case
 * begins.
 */
#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_rapid.h"
#include "db/db_acf.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_auto_delay_chain_fixture.h"
#include "test_support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class TavroAutoDelayChainSetup : public TAVRO_AUTO_DELAY_CHAIN_FIXTURE {
protected:
    // The recompile director and the registered variables live outside the fixture object, so they
    // are reset here too and a test that stops early cannot affect the next one.
    void TearDown() override {
        rapid_recompile_reset();
        acf_reset_variables();
        TAVRO_AUTO_DELAY_CHAIN_FIXTURE::TearDown();
    }
    // Counts lines equal to the whole text; a line that merely contains it is not counted.
    size_t count_line(const std::string& text) const {
        const std::vector<std::string> lines = debug_lines();
        return size_t(std::count(lines.begin(), lines.end(), text));
    }
};

TEST_F(TavroAutoDelayChainSetup, EnablingFollowsTheOptionTheCompileTheReuseAndTheDirector) {
    const char* const OFF = "AUTO DELAY CHAIN: turned OFF by user";
    const char* const PRESERVED = "Disabled AUTO_DELAY_CHAIN because all chains are preserved!";
    const char* const NOT_NEEDED = "Disabled AUTO_DELAY_CHAIN because RR says it's not needed!";
    // The optimiser is enabled when the option is on, the compile is timing-driven, some chain can
    // still be optimised and the director does not object. One failing condition is enough to
    // disable it. The first two leave no reason at construction, while the other two log one, and
    // the reuse message appears even if the option is already off.
    const struct {
        const char* label;
        const char* option;  // null: absent
        bool tdc_on;
        bool nothing_optimisable;
        bool director_says_not_needed;
        bool enabled;
        const char* reason;  // null: none
    } cases[] = {
        {"option absent", nullptr, true, false, false, false, nullptr},
        {"option off", "off", true, false, false, false, nullptr},
        {"option on without timing-driven compile", "on", false, false, false, false, nullptr},
        {"option on", "on", true, false, false, true, nullptr},
        {"reuse keeps every chain", "on", true, true, false, false, PRESERVED},
        {"director says not needed", "on", true, false, true, false, NOT_NEEDED},
        {"reuse message even with the option off", "off", true, true, false, false, PRESERVED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        open_auto(DEV_FAMILY_OBDANA);
        cfg_set_on("debug_msg");
        if (c.option) set_project_option(967, c.option);
        if (c.tdc_on) env()->set_tdc_on();
        else env()->set_tdc_off();
        if (c.nothing_optimisable) journal_script_value("FITCC_INCREMENTAL_UTILITY::any_optimizable_delay_chains", "false");
        if (c.director_says_not_needed) rapid_recompile_create_director();  // every flag off
        // Cleared right before construction, so the counts below cover what the constructor logs
        // and nothing from the setup.
        msg_clear_debug_lines();
        TAVRO_AUTO_DELAY_CHAIN_OP& optimiser = make_optimiser();
        EXPECT_EQ(probe().enabled(), c.enabled);
        // Compares pointers and not text, which works because the table holds these same
        // constants.
        EXPECT_EQ(count_line(PRESERVED), c.reason == PRESERVED ? 1u : 0u);
        EXPECT_EQ(count_line(NOT_NEEDED), c.reason == NOT_NEEDED ? 1u : 0u);
        if (!c.enabled) {
            // From here the journal holds the calls of work_new alone. A disabled optimiser must
            // report success, log the OFF line once whatever the cause was, and never ask for the
            // timing utility.
            journal_clear();
            EXPECT_TRUE(optimiser.work_new());
            EXPECT_EQ(count_line(OFF), 1u);
            EXPECT_TRUE(journal_entries_starting_with("FITCC_ENV::get_tdc_utility").empty());
            EXPECT_TRUE(journal_entries_starting_with("TDC_ACCESSORIES").empty());
        }
        // A director left over from this case would also make the following ones count as not
        // needed.
        rapid_recompile_reset();
        close_optimiser();
    }
}

TEST_F(TavroAutoDelayChainSetup, HighFanoutModeFromItsOption) {
    // Value "3" and an absent option both end in mode 0, so the mode is not simply the number in
    // the option.
    const struct {
        const char* value;  // null: absent
        int mode;
    } cases[] = {{"2", 2}, {"3", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        open_auto(DEV_FAMILY_OBDANA);
        if (c.value) set_project_option(968, c.value);
        make_optimiser();
        EXPECT_EQ(probe().high_fanout_mode(), c.mode);
        close_optimiser();
    }
}

// Covers two barriers in turn. The store first rejects 7 as a value of the option; after the
// variable is registered again without that restriction, 7 reaches the constructor, which must
// stop with an internal error and not fall back to a default mode.
TEST_F(TavroAutoDelayChainSetup, HighFanoutModeOutsideItsValuesIsRefusedByTheStoreAndABrokenInvariantInside) {
    open_auto(DEV_FAMILY_OBDANA);
    HDB_SECTION* section = env()->get_cmp()->get_hdb_namespace()->get_or_create_section(ACF_SECTION_TYPE_DEFAULT, "");
    EXPECT_FALSE(section->set_option(968, "7"));
    // A store that takes any value of the variable hands 7 on.
    acf_register_variable(968, ACF_VALUE_TYPE_ENUMERATION);
    set_project_option(968, "7");
    EXPECT_INTERNAL_ERROR(make_optimiser(), "Unrecognized high fanout input pin enum option");
}

TEST_F(TavroAutoDelayChainSetup, MultiCornerAndHoldFollowTheirOptionsUnlessTheIniSaysOtherwise) {
    // An INI value decides in both directions when it is set: "off" beats an option that asks for
    // the feature, and "on" enables it without an option. Without an INI value the multi-corner
    // option is a plain on or off, while hold follows the mode number, where 218 enables it and 3
    // does not.
    const struct {
        const char* label;
        const char* multi_corner_option;  // 855; null: absent
        const char* multi_corner_ini;     // null: unset
        const char* hold_option;          // 854; null: absent
        const char* hold_ini;
        bool multi_corner, hold;
    } cases[] = {
        {"both options absent", nullptr, nullptr, nullptr, nullptr, false, false},
        {"multi-corner on, hold mode 3", "on", nullptr, "3", nullptr, true, false},
        {"multi-corner off, hold mode 218", "off", nullptr, "218", nullptr, false, true},
        {"the INI wins over both", "on", "off", "218", "off", false, false},
        {"the INI switches on without options", nullptr, "on", nullptr, "on", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        open_auto(DEV_FAMILY_OBDANA);
        if (c.multi_corner_option) set_top_level_option(855, c.multi_corner_option);
        if (c.hold_option) set_top_level_option(854, c.hold_option);
        if (c.multi_corner_ini) cfg_set_value("tavro_auto_dc_multi_corner", c.multi_corner_ini);
        if (c.hold_ini) cfg_set_value("tavro_auto_dc_hold_time", c.hold_ini);
        make_optimiser();
        EXPECT_EQ(probe().multi_corner(), c.multi_corner);
        EXPECT_EQ(probe().hold_time(), c.hold);
        // INI values outlast the optimiser, so a case with none set would otherwise inherit those
        // of the case before.
        cfg_clear_values();
        close_optimiser();
    }
}

// The die of family 29 has clock-delay-control sites, that of the default family none.
TEST_F(TavroAutoDelayChainSetup, ClockDelayControlAppendsTheDqsOutChain) {
    // Without an INI value the die decides; with one, the INI does. The last two rows turn the
    // outcome of each family around.
    const struct {
        DEV_FAMILY_ENUM family;
        const char* ini;  // null: unset
        bool appended;
    } cases[] = {
        {DEV_FAMILY_OBDANA, nullptr, true},
        {DEV_FAMILY_CORVANE, nullptr, false},
        {DEV_FAMILY_OBDANA, "off", false},
        {DEV_FAMILY_CORVANE, "on", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + (c.ini ? c.ini : ""));
        open(c.family);
        if (c.ini) cfg_set_value("tavro_auto_dc_clk_delay_ctrl", c.ini);
        TAVRO_AUTO_DELAY_CHAIN_OP& optimiser = make_optimiser();
        EXPECT_EQ(optimiser.use_clk_delay_ctrl(), c.appended);
        // Reads the list from the delay chain operation and not from the optimiser. Type 19
        // therefore has to be added at the end of the optimiser's own list, with the operation's
        // list left as it was; if that list grew as well, the expected one would hold 19 twice and
        // the comparison would fail.
        const std::vector<CGA_UINT_DATA_ENUM> before = delay_chain_op().get_supported_chain_types();
        std::vector<CGA_UINT_DATA_ENUM> expected = before;
        if (c.appended) expected.push_back(19);
        EXPECT_EQ(probe().chain_types(), expected);
        cfg_clear_values();
        close_optimiser();
    }
}

}  // namespace
