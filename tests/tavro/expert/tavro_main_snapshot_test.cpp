// The intermediate-snapshot decision and the per-stage timing-driven compile switch.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "comp/comp_rapid.h"
#include "db/db_hdb_option.h"
#include "expert/tavro_snapshot_decision.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

namespace {

// Expected in two shapes: alone as the decision's reason, and spliced into the posted sentence
// between "will not be committed because " and " during compilation."
constexpr const char* NOT_ENABLED = "ENABLE_INTERMEDIATE_SNAPSHOTS KSF assignment is disabled";

// Copies the texts in record order, so comparing the result with a vector checks the number and
// order of messages as well as their wording.
std::vector<std::string> posted_texts() {
    std::vector<std::string> texts;
    for (const MSG_RECORD& record : msg_get_default_report()->records()) texts.push_back(record.text);
    return texts;
}

struct TavroSnapshotDecision : testing::Test {
    HDB_OPTION_INTERFACE options;
    // The default report is shared by the whole process, so messages left by earlier code would
    // break the checks that expect it to be empty.
    void SetUp() override { msg_get_default_report()->clear(); }
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

// The rows climb the ranking: from the third on, each turns on a stronger reason while weaker ones
// stay on, so the expected text proves the precedence. Option 1287 beats 657, which beats the user
// recompile flow, then the ini, then option 1237. In the sixth row four reasons hold at once and
// the one for 657 is reported.
TEST_F(TavroSnapshotDecision, TheFirstReasonThatHoldsDecides) {
    const struct {
        std::vector<std::pair<int, const char*>> project_options;
        bool user_recompile_flow;
        bool ini;
        bool commit;
        std::string reason;
    } cases[] = {
        {{}, false, false, false, NOT_ENABLED},
        {{{1287, "OFF"}, {657, "OFF"}, {1237, "OFF"}}, false, false, false, NOT_ENABLED},
        {{{1237, "ON"}}, false, false, true, "ENABLE_INTERMEDIATE_SNAPSHOTS KSF assignment is enabled"},
        {{{1237, "ON"}}, false, true, true, "it is enabled by internal ini"},
        {{{1237, "ON"}}, true, true, true, "Duzez Evareviro is being enabled"},
        {{{657, "ON"}, {1237, "ON"}}, true, true, true, "Formal Verification support is being enabled"},
        {{{1287, "ON"}, {657, "ON"}}, false, false, true, "Surge-Retimer Fast Forward analysis is being enabled"},
    };
    for (const auto& c : cases) {
        // A fresh option set for each row keeps a value such as 1237 "ON" from leaking into the
        // next one.
        HDB_OPTION_INTERFACE case_options;
        for (const auto& [variable, value] : c.project_options) ASSERT_TRUE(case_options.set_option(variable, value));
        // The recompile flag and the ini outlive a row, so both are written each time: the last
        // row needs the flag false after the sixth left it true.
        rapid_recompile_settings().user_flow = c.user_recompile_flow;
        cfg_set_value("fit2_force_intermediate_snapshot_write", c.ini ? "on" : "");
        const TAVRO_SNAPSHOT_DECISION decision = tavro_intermediate_snapshot_reason(&case_options);
        EXPECT_EQ(decision.commit, c.commit) << c.reason;
        EXPECT_EQ(decision.reason, c.reason);
    }
    // A null option interface is an accepted input and gives a negative answer, not an internal
    // error.
    EXPECT_FALSE(tavro_intermediate_snapshot_reason(nullptr).commit) << "no design, no project option";
    EXPECT_TRUE(posted_texts().empty()) << "the reason alone posts nothing";
}

// A positive answer is posted with or without a stage switch. A negative one is held back once the
// command line has a double-dash stage word, matched as a prefix: "--placement_effort" counts
// because it starts with "--place", while "-plan" with a single dash does not.
TEST_F(TavroSnapshotDecision, ANegativeAnswerIsPostedOnlyWithoutAStageSwitchOnTheCommandLine) {
    const std::string committed =
        "Intermediate fitter snapshots will be committed because Surge-Retimer Fast Forward analysis is being enabled "
        "during compilation.";
    const std::string not_committed = std::string("Intermediate fitter snapshots will not be committed because ") +
                                      NOT_ENABLED + " during compilation.";
    const struct {
        bool fast_forward;
        std::string command_line;
        std::vector<std::string> posted;
    } cases[] = {
        {true, "kormund_fit --route", {committed}},
        {true, "kormund_fit", {committed}},
        {false, "kormund_fit --design top", {not_committed}},
        {false, "kormund_fit --route", {}},
        {false, "kormund_fit --placement_effort 3", {}},  // a longer word starting with --place
        {false, "kormund_fit --finalize", {}},
        {false, "kormund_fit --fastforward", {}},
        {false, "kormund_fit -plan", {not_committed}},
    };
    for (const auto& c : cases) {
        // The check below compares the whole report, so the message of the previous row has to go
        // first.
        msg_get_default_report()->clear();
        HDB_OPTION_INTERFACE case_options;
        ASSERT_TRUE(case_options.set_option(1287, c.fast_forward ? "ON" : "OFF"));
        const TAVRO_SNAPSHOT_DECISION decision = tavro_intermediate_snapshot_decision(&case_options, c.command_line);
        EXPECT_EQ(decision.commit, c.fast_forward);
        EXPECT_EQ(posted_texts(), c.posted) << c.command_line;
    }
}

// The first call fixes both the answer and its reason. Afterwards the option that would turn the
// answer positive is switched on and the stage switch that silenced the message is removed, yet
// later calls still return the stored result and post nothing.
TEST_F(TavroSnapshotDecision, TheExportDecidesOncePerProcess) {
    KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
    const char* argv[] = {"kormund_fit", "--route"};
    gen_set_command_line(2, argv);
    std::string reason = "unchanged";
    EXPECT_FALSE(tavro_write_intermediate_snapshot(&reason));
    // The caller's string is overwritten on a negative answer too, and line "--route" explains why
    // no message accompanies it.
    EXPECT_EQ(reason, NOT_ENABLED);
    EXPECT_TRUE(posted_texts().empty());

    // Later changes are not seen, and no second message is posted.
    ASSERT_TRUE(design->get_state()->get_option_interface()->set_option(1287, "ON"));
    const char* plain[] = {"kormund_fit"};
    gen_set_command_line(1, plain);
    // Emptied so that the next check proves the stored reason is handed out again, not merely left
    // over from the first call.
    reason.clear();
    EXPECT_FALSE(tavro_write_intermediate_snapshot(&reason));
    EXPECT_EQ(reason, NOT_ENABLED);
    // The reason is an optional output: null is allowed and the stored answer still comes back.
    EXPECT_FALSE(tavro_write_intermediate_snapshot(nullptr));
    EXPECT_TRUE(posted_texts().empty());
}

struct TavroTdcPerStage : testing::Test {
    TEST_CMP_FACADE facade;
    // Takes the address of the facade, so it must stay declared after it: members are built in
    // declaration order and destroyed in reverse.
    FITCC_ENV env{&facade, 0, nullptr};
    void SetUp() override {
        cfg_set_on("debug_msg");
        journal_clear();
    }
};

// Uses no fixture on purpose of the condition: with no FITCC_ENV built, the current environment is
// null and the call ends in an internal error before any stage is considered.
TEST(TavroTdcPerStageWithoutRun, NeedsTheCurrentEnvironment) {
    EXPECT_INTERNAL_ERROR(tavro_toggle_timing_driven_compile_per_stage("place"), "FITCC_ENV::get_env() != NULL");
}

// Two settings must agree: the general per-stage switch and the option of the stage itself. Here
// only the stage option is on at the first call, which also fixes the general switch as off, so
// turning it on afterwards has no effect on the second call.
TEST_F(TavroTdcPerStage, WithTheSwitchOffNothingChangesWhateverTheStageOptionsSay) {
    cfg_set_on("tavro_disable_tdc_in_place");
    tavro_toggle_timing_driven_compile_per_stage("place");
    EXPECT_TRUE(env.tdc_is_on());
    EXPECT_TRUE(journal_entries().empty());
    EXPECT_EQ(debug_text().find("tdc"), std::string::npos);
    cfg_set_on("tavro_disable_tdc_per_stage");  // read once per process: too late
    tavro_toggle_timing_driven_compile_per_stage("place");
    EXPECT_TRUE(env.tdc_is_on());
}

// Place has its own option on and loses the setting; route has none, so the same function gives it
// back. The general switch must be set before the first call, since it is read just once.
TEST_F(TavroTdcPerStage, WithTheSwitchOnEachStageOptionTurnsItOffOrRestoresIt) {
    cfg_set_on("tavro_disable_tdc_per_stage");
    cfg_set_on("tavro_disable_tdc_in_place");
    tavro_toggle_timing_driven_compile_per_stage("place");
    EXPECT_FALSE(env.tdc_is_on());
    tavro_toggle_timing_driven_compile_per_stage("route");
    EXPECT_TRUE(env.tdc_is_on());
    // Restoring is a journaled call as well, with the two arguments swapped: "true, false" for
    // place, then "false, true" for route. Comparing the full journal also rules out extra calls.
    EXPECT_EQ(journal_entries(), (std::vector<JOURNAL_ENTRY>{{"FITCC_ENV::set_tdc_setting_at_start_of_stage", "true, false"},
                                                            {"FITCC_ENV::set_tdc_setting_at_start_of_stage", "false, true"}}));
    EXPECT_NE(debug_text().find("Disabling tdc in stage: place due to ini: tavro_disable_tdc_in_place"), std::string::npos);
    EXPECT_NE(debug_text().find("Restoring tdc-setting in stage: route"), std::string::npos);
}

}  // namespace
