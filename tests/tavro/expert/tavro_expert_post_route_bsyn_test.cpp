// Post-route physical synthesis in finalize: the gate, the preparation of the strategy switches,
// the strategies run, and the incremental-timing self-check.
#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_rapid.h"
#include "db/db_acf.h"
#include "db/db_hdb_option.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_post_route_bsyn.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

// Passed to open_run by the one gate row that needs such a part; the other rows pass
// DEV_PART_INVALID and get the family's default part.
constexpr DEV_PART_ENUM PGD_PART = DEV_PART_ENUM(8042);  // a part with trait 51

// Tests set configuration and project options, open a run, call one stage of the expert (gate,
// preparation or strategies) and compare its answer, the changed switches, the debug text or the
// journal. The option interface belongs to the fixture and is handed to the facade by address, so
// it lives longer than the runs that use it.
struct TavroPostRouteBsyn : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};
    HDB_OPTION_INTERFACE options;

    void open_run(DEV_FAMILY_ENUM family, DEV_PART_ENUM part = DEV_PART_INVALID) {
        cfg_set_on("debug_msg");
        facade.set_device_family(family);
        facade.set_option_interface(&options);
        // The device is made current before the fitter is initialized. DEV_PART_INVALID stands for
        // "no special part" and is replaced by the default part of the family.
        DMGR_UTILITY::set_current_device(
            ddb_create_device(part == DEV_PART_INVALID ? dev_default_part_of_family(family) : part, 6, 6));
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        // Journal and debug text are emptied after initialization, so the checks see just what the
        // tested call produced.
        journal_clear();
        msg_clear_debug_lines();
    }
    // The project options outlive a run of the test.
    void close_run() {
        // The run is closed before the project options are removed. Without the removal, a value
        // of 737 or 738 would leak into the next row, where an empty string means that the option
        // is absent.
        tavro_close_run_and_reset_state();
        for (int variable : {737, 738}) options.remove_option(variable);
    }
    void TearDown() override { close_run(); }
    // Fetched anew at each use, because closing and reopening a run can replace the expert and a
    // kept pointer would go stale.
    static TAVRO_EXPERT* expert() { return TAVRO_EXPERT::get(); }
    // The strategies bsyn was called with, in order.
    static std::vector<std::string> strategies() {
        std::vector<std::string> result;
        // The strategy is the text before the first space, so "strategy=32 options=..." gives
        // "strategy=32". With no space, find returns npos and the whole argument text is kept.
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("bsyn"))
            result.push_back(entry.arguments.substr(0, entry.arguments.find(' ')));
        return result;
    }
};

// The first four rows set one obstacle each while both options are on, so the refusal can come
// only from the obstacle. In the rest, 738 on with 737 not off gives the full synthesis; other
// combinations fall back to wire LUTs only, and bsyn_enable_wirelut_in_default "off" turns that
// fallback into a refusal.
TEST_F(TavroPostRouteBsyn, GateAnswersByTheFirstReasonThatApplies) {
    enum SETUP { NONE, TDC_OFF, SPAR_GAVE_UP, PGD_PART_USED, FAMILY_EXCLUDED };
    const struct {
        SETUP setup;
        const char* option_738;  // "" absent
        const char* option_737;
        const char* wirelut_in_default;
        bool answer;
        bool wirelut_only;
        const char* debug_line;  // "" none
    } cases[] = {
        {TDC_OFF, "on", "on", "", false, false,
         "Post-Route Physical Synthesis skipped because Timing Driven Compile (TDC) is disabled."},
        {SPAR_GAVE_UP, "on", "on", "", false, false,
         "Post-Route Physical Synthesis skipped because SPAR wasn't able to close on hold."},
        {PGD_PART_USED, "on", "on", "", false, false, "Post-Route Physical Synthesis skipped because this is a PGD part."},
        {FAMILY_EXCLUDED, "on", "on", "", false, false, ""},
        {NONE, "on", "", "", true, false, ""},
        {NONE, "on", "on", "", true, false, ""},
        {NONE, "on", "off", "", true, true, ""},
        {NONE, "on", "off", "off", false, false, ""},
        {NONE, "", "", "", true, true, ""},
        {NONE, "off", "on", "", true, true, ""},
        {NONE, "off", "on", "off", false, false, ""},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.setup) + " 738=" + c.option_738 + " 737=" + c.option_737 +
                                  " wirelut=" + c.wirelut_in_default;
        // An empty string leaves the option unset, which is a different case from "off" even
        // though 738 gives the same answer for both.
        if (*c.option_738) options.set_option(738, c.option_738);
        if (*c.option_737) options.set_option(737, c.option_737);
        cfg_set_value("bsyn_enable_wirelut_in_default", c.wirelut_in_default);
        // Registers 738 for HALVIK alone while the run is on OBDANA, so the option does not apply
        // to it despite being "on". The later rows expect it to work on OBDANA again and so rely
        // on close_run undoing this.
        if (c.setup == FAMILY_EXCLUDED) acf_register_variable(738, ACF_VALUE_TYPE_BOOLEAN, {DEV_FAMILY_HALVIK});
        open_run(DEV_FAMILY_OBDANA, c.setup == PGD_PART_USED ? PGD_PART : DEV_PART_INVALID);
        // Both this flag and the SPAR flag below belong to the opened run, so they are set after
        // open_run.
        if (c.setup == TDC_OFF) expert()->get_env()->set_tdc_setting_at_start_of_stage(true, false);
        if (c.setup == SPAR_GAVE_UP) rapid_recompile_settings().spar_gave_up = true;
        // Starts as true so that an expected false proves the gate wrote the output, also when it
        // refuses.
        bool wirelut_only = true;
        EXPECT_EQ(expert()->post_route_bsyn_gate(wirelut_only), c.answer) << label;
        EXPECT_EQ(wirelut_only, c.wirelut_only) << label;
        // When no line is expected, the search uses the common beginning of the messages, so a
        // skip message with any reason would fail the row.
        const std::string skipped = *c.debug_line ? c.debug_line : "Post-Route Physical Synthesis skipped";
        EXPECT_EQ(debug_text().find(skipped) != std::string::npos, *c.debug_line != '\0') << label;
        close_run();
    }
}

// A family default fills an empty switch and leaves a user value alone. On OBDANA both switches
// get one, on HALVIK just the zipi flow, on PELKOR neither. The answer is true when something is
// left to run: "off" with "0" gives false, while "off" with tricks "abc" gives true though the
// zipi flow stays empty. With in_finalize "off" nothing is filled in.
TEST_F(TavroPostRouteBsyn, PreparationSetsTheFamilyDefaultsAndKeepsUserValues) {
    const struct {
        DEV_FAMILY_ENUM family;
        const char* skewopt;      // bsyn_run_post_route_skewopt before
        const char* tricks;       // bsyn_post_route_zipi_tricks
        const char* zipi_flow;    // bsyn_run_post_route_zipi_flow before
        const char* in_finalize;  // bsyn_post_route_in_finalize
        bool answer;
        const char* skewopt_after;
        const char* zipi_flow_after;
    } cases[] = {
        {DEV_FAMILY_OBDANA, "", "", "", "", true, "on", "1"},
        {DEV_FAMILY_OBDANA, "off", "", "", "", true, "off", "1"},
        {DEV_FAMILY_OBDANA, "off", "", "0", "", false, "off", "0"},
        {DEV_FAMILY_OBDANA, "off", "abc", "", "", true, "off", ""},
        {DEV_FAMILY_HALVIK, "", "", "", "", true, "", "1"},
        {DEV_FAMILY_HALVIK, "", "", "0", "", false, "", "0"},
        {DEV_FAMILY_PELKOR, "", "", "", "", false, "", ""},
        {DEV_FAMILY_PELKOR, "on", "", "", "", true, "on", ""},
        {DEV_FAMILY_OBDANA, "", "", "", "off", false, "", ""},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.family) + " skewopt=" + c.skewopt + " tricks=" + c.tricks +
                                  " zipi_flow=" + c.zipi_flow + " in_finalize=" + c.in_finalize;
        // Set before the run opens, as a user's configuration would be; an empty value stands for
        // a switch the user left alone.
        cfg_set_value("bsyn_run_post_route_skewopt", c.skewopt);
        cfg_set_value("bsyn_post_route_zipi_tricks", c.tricks);
        cfg_set_value("bsyn_run_post_route_zipi_flow", c.zipi_flow);
        cfg_set_value("bsyn_post_route_in_finalize", c.in_finalize);
        open_run(c.family);
        EXPECT_EQ(expert()->prepare_post_route_bsyn(), c.answer) << label;
        // Read after the call, because the preparation hands its decision on through these same
        // switches.
        EXPECT_EQ(cfg_get_value("bsyn_run_post_route_skewopt"), c.skewopt_after) << label;
        EXPECT_EQ(cfg_get_value("bsyn_run_post_route_zipi_flow"), c.zipi_flow_after) << label;
        close_run();
    }
}

// Strategy 32 runs in all rows. The post-opt switch adds a second one, 256 by itself and 512 when
// the global or the enhance switch is on as well.
TEST_F(TavroPostRouteBsyn, RunsThePostRouteStrategyThenTheChosenSkewStrategy) {
    const struct {
        const char* global_skew;
        const char* enhance_skew;
        const char* post_opt_skew;
        std::vector<std::string> strategies;
    } cases[] = {
        {"", "", "", {"strategy=32"}},
        {"on", "", "on", {"strategy=32", "strategy=512"}},
        {"", "on", "on", {"strategy=32", "strategy=512"}},
        {"", "", "on", {"strategy=32", "strategy=256"}},
    };
    for (const auto& c : cases) {
        cfg_set_value("flow_call_global_skew_opt", c.global_skew);
        cfg_set_value("flow_call_enhance_skew_opt", c.enhance_skew);
        cfg_set_value("flow_call_post_opt_skew_opt", c.post_opt_skew);
        // Turned on in all rows so that the self-check leaves its two journal entries between the
        // strategies, where their position can be tested.
        cfg_set_on("tavro_verify_incremental_dat");
        open_run(DEV_FAMILY_OBDANA);
        expert()->run_post_route_bsyn();
        EXPECT_EQ(strategies(), c.strategies);
        // The self-check's full rebuild comes right after the first strategy.
        const std::vector<std::string> operations = journal_operations();
        // Guards the three index accesses that follow; a shorter journal ends the test here.
        ASSERT_GE(operations.size(), 3u);
        EXPECT_EQ(operations[0], "bsyn");
        EXPECT_EQ(operations[1], "FITCC_ENV::indicate_that_atom_netlist_is_modified");
        EXPECT_EQ(operations[2], "FITCC_ENV::get_tdc_utility_or_create_if_necessary");
        // The option values must be the same for the first strategy and the skew strategy.
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("bsyn"))
            EXPECT_NE(entry.arguments.find("options=0,0,0,0,0,1"), std::string::npos);
        close_run();
    }
}

TEST_F(TavroPostRouteBsyn, SelfCheckRunsOnlyWhenAskedAndRebuildsWithTheLoadedCorners) {
    open_run(DEV_FAMILY_OBDANA);
    // The switch is still off here, so the call must leave the journal empty, without even marking
    // the netlist as modified.
    tavro_verify_incremental_dat(expert()->get_env());
    EXPECT_TRUE(journal_entries().empty());
    cfg_set_on("tavro_verify_incremental_dat");
    tavro_verify_incremental_dat(expert()->get_env());
    // The arguments are compared in full, since a rebuild with other flags or a named model list
    // would not be the same check.
    EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::get_tdc_utility_or_create_if_necessary"),
              (std::vector<JOURNAL_ENTRY>{{"FITCC_ENV::get_tdc_utility_or_create_if_necessary",
                                           "0, 3, [], false, false, true, true, null, false, false"}}));
}

// Different netlist cookies end the run; different slack cookies are reported and the run goes on.
TEST_F(TavroPostRouteBsyn, CookieComparison) {
    MSG_INTERNAL_ERROR::clear_reports();
    // The first number of a pair is the netlist cookie and the second the slack cookie: {1, 2}
    // against {1, 3} differs in the slack alone and is reported, {1, 2} against {4, 2} in the
    // netlist and ends the run.
    tavro_compare_timing_cookies({1, 2}, {1, 2});
    EXPECT_TRUE(MSG_INTERNAL_ERROR::reports().empty());
    tavro_compare_timing_cookies({1, 2}, {1, 3});
    // Exactly one report also shows that the equal pair before it added none.
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].condition, "incr_sta_cookie == full_sta_cookie");
    EXPECT_INTERNAL_ERROR(tavro_compare_timing_cookies({1, 2}, {4, 2}), "incr_tdb_cookie == full_tdb_cookie");
}

}  // namespace
