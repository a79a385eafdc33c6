// The DNC hook: when it asks the partition flow, what it evaluates and how it reads the answer.
#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "db/db_hdb_option.h"
#include "expert/tavro_expert.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

namespace {

// Checks run_dnc_flow_stage from both sides of its Tcl call. A package namespace variable holds
// the planted answer, and a second one collects the stages the hook passed, so a test can compare
// the hook's result with what was really evaluated. Settings reach the hook as configuration
// values or as project option 1924 in the options member. A run is opened for each test before its
// settings are made, and the teardown closes it and resets the shared state.
struct TavroDncHook : testing::Test {
    TEST_CMP_FACADE facade;
    HDB_OPTION_INTERFACE options;

    void SetUp() override {
        facade.set_option_interface(&options);
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    static std::string eval(const std::string& script) {
        Tcl_Interp* interp = atcl_get_interpreter();
        EXPECT_EQ(atcl_tcl_eval(interp, script.c_str(), true), TCL_OK) << Tcl_GetStringResult(interp);
        return Tcl_GetStringResult(interp);
    }
    // Loads the partition flow's package and sets its answer.
    static void answer(const std::string& result) {
        eval("load_package eco_advanced");
        // Building the command as a list keeps the answer one word. With an empty answer, plain
        // concatenation would give a set with no value, which reads the variable instead of
        // writing it.
        eval(atcl_merge_command({"set", "::eco_advanced::dnc_flow_result", result}));
    }
    static std::string stages_asked() { return eval("set ::eco_advanced::dnc_flow_calls"); }
    static bool hook(const char* stage) { return TAVRO_EXPERT::get()->run_dnc_flow_stage(stage); }
};

TEST_F(TavroDncHook, WithoutAPartitionFlowTheStageGoesOnAndNothingIsEvaluated) {
    EXPECT_TRUE(hook("end_place"));
    // Unlike package require, package present never loads anything, so its error shows that the
    // hook has not loaded the package either.
    EXPECT_NE(atcl_tcl_eval(atcl_get_interpreter(), "package present eco_advanced", true), TCL_OK);
}

TEST_F(TavroDncHook, AnyOfItsThreeSettingsConfiguresThePartitionFlow) {
    const struct {
        const char* dnc_id;
        const char* partition_flow;
        bool project_option;
        bool asked;
    } cases[] = {
        {"", "", false, false}, {"-1", "off", false, false}, {"0", "", false, true},
        {"7", "", false, true},  {"", "on", false, true},     {"", "", true, true},
    };
    // With the answer 0, a hook that asks returns false and one that does not ask returns true, so
    // the result alone tells the two apart.
    answer("0");
    for (const auto& c : cases) {
        cfg_set_value("dnc_id", c.dnc_id);
        cfg_set_value("post_apl_partition_flow", c.partition_flow);
        if (c.project_option) {
            ASSERT_TRUE(options.set_option(1924, "partition_a"));
        }
        // The package is loaded once for all cases, so the recorded stages would pile up from case
        // to case without this.
        eval("set ::eco_advanced::dnc_flow_calls {}");
        EXPECT_EQ(hook("post_watm"), !c.asked) << c.dnc_id << " " << c.partition_flow << " " << c.project_option;
        EXPECT_EQ(stages_asked(), c.asked ? "post_watm" : "");
        options.remove_option(1924);
    }
}

TEST_F(TavroDncHook, TheStageGoesOnExactlyWhenTheAnswerIsANonZeroInteger) {
    const struct {
        const char* result;
        bool go_on;
    } cases[] = {{"1", true}, {"0", false}, {"", false}, {" 1", true}, {"yes", false}, {"-3", true}, {"0x10", true}, {"1.5", false}};
    // Id 0 is enough to configure the flow, so each case below really reaches the evaluation and
    // the answer decides.
    cfg_set_value("dnc_id", "0");
    for (const auto& c : cases) {
        answer(c.result);
        EXPECT_EQ(hook("end"), c.go_on) << "\"" << c.result << "\"";
    }
}

TEST_F(TavroDncHook, TheStageIsPassedAsOneWordAndANullStageIsBegin) {
    cfg_set_value("dnc_id", "0");
    cfg_set_on("debug_msg");
    answer("1");
    EXPECT_TRUE(hook(nullptr));
    EXPECT_TRUE(hook("end_place"));
    // Spliced unquoted into a script, this name would end the command at the semicolon and set the
    // injected variable. As one word it adds a single list element, so three calls give a length
    // of three.
    EXPECT_TRUE(hook("a b; set ::injected 1 [set ::injected 2]"));
    EXPECT_EQ(eval("llength $::eco_advanced::dnc_flow_calls"), "3");
    EXPECT_EQ(eval("lindex $::eco_advanced::dnc_flow_calls 0"), "begin");
    EXPECT_EQ(eval("lindex $::eco_advanced::dnc_flow_calls 1"), "end_place");
    EXPECT_EQ(eval("lindex $::eco_advanced::dnc_flow_calls 2"), "a b; set ::injected 1 [set ::injected 2]");
    EXPECT_EQ(eval("info exists ::injected"), "0") << "the stage name is data, not script";
    EXPECT_NE(debug_text().find("DNC_FLOW: stage=begin result=true"), std::string::npos);
    EXPECT_NE(debug_text().find("DNC_FLOW: stage=end_place result=true"), std::string::npos);
}

TEST_F(TavroDncHook, AFailingEvaluationOrAMissingInterpreterIsAnInternalError) {
    cfg_set_value("dnc_id", "0");
    answer("1");
    // Replaces the procedure of the package that answer() has loaded. A Tcl error is treated
    // differently from a bad answer such as yes: it raises an internal error, where the bad answer
    // only stops the stage.
    eval("proc ::eco_advanced::dnc_flow {args} { error {partition flow broke down} }");
    EXPECT_INTERNAL_ERROR(hook("end"), "tcl_res == TCL_OK");
    // Comes last because eval() and answer() need the interpreter as well.
    atcl_set_interpreter(nullptr);
    EXPECT_INTERNAL_ERROR(hook("end"), "interp");
}

}  // namespace
