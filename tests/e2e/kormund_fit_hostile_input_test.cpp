// Hostile input through the host: every case ends with a clear message and the documented exit
// status (2 bad input, 1 a failed step with an error posted), never a crash or a silent success.
#include "host_runner.h"
#include "test_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;

// "succeeded" or "FAILED" from the step's progress line; empty when it did not run.
std::string step_result(const std::string& output, const std::string& step) {
    // The match must start after a newline, so a step line that opens the output is not found. The
    // space required after the name keeps a longer step name that begins with this one from
    // matching. The name goes into the pattern unescaped, so it must hold no regex characters, and
    // a step that ran twice gives its first result.
    std::smatch match;
    const std::regex line("\nStage " + step + " +(succeeded|FAILED) ");
    return std::regex_search(output, match, line) ? match[1].str() : std::string();
}

// Models m0 .. m<levels>, each instantiating the next `copies` times; the last holds a constant.
std::string nested_models(int levels, int copies) {
    // Each instance line names the model that follows, so every model but m0 is used before it is
    // defined and m0 is the top of the tree. The last model is added after the loop because it has
    // no next one to instantiate. The text grows with levels times copies, the flattened design
    // with copies to the power of levels.
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += ".model m" + std::to_string(i) + "\n";
        for (int c = 0; c < copies; ++c) text += ".subckt m" + std::to_string(i + 1) + "\n";
        text += ".end\n";
    }
    return text + ".model m" + std::to_string(levels) + "\n.names y\n1\n.end\n";
}

std::string wide_model(int inputs) {
    std::string text = ".model t\n.inputs";
    for (int i = 0; i < inputs; ++i) text += " i" + std::to_string(i);
    return text + "\n.end\n";
}

TEST(KormundFitHostileInput, NetlistsBeyondTheReadersLimitsAreRefusedWithFileAndLine) {
    SCRATCH_DIR scratch;
    const struct {
        const char* file;
        std::string text;
        const char* message;
    } cases[] = {
        {"deep.blif", nested_models(10000, 1), "deep.blif:770: model 'm257' is nested more than 256 levels deep"},
        {"wide.blif", wide_model(65537), "wide.blif:2: model t has 65537 inputs; a model has at most 65536"},
        {"bomb.blif", nested_models(10, 4), "bomb.blif:1: the design would hold more than 200000 atoms"},
    };
    for (const auto& c : cases) {
        const HOST_RUN run = run_kormund_fit("--design " + scratch.write(c.file, c.text) + " --stages initialize_fitter");
        // Only the failure text is cut to 2000 characters; the message is looked for in the whole
        // output.
        EXPECT_EQ(run.exit_status, 2) << c.file << "\n" << run.output.substr(0, 2000);
        EXPECT_TRUE(has(run.output, c.message)) << c.file << "\n" << run.output.substr(0, 2000);
    }
}

// Pins beyond the largest die's I/O ring, and clock pins beyond the clock-capable pads, are
// refused before any stage, naming the count or the pin.
TEST(KormundFitHostileInput, PinsTheDeviceCannotTakeAreRefusedBeforeAnyStage) {
    SCRATCH_DIR scratch;
    // 20000 inputs stay under the reader's limit of 65536 for a model, so this netlist is refused
    // for its pin count against the die and not by the reader. In the second one a, b and c each
    // clock a latch; with 2 clock-capable pins the third clock, c, is the one named.
    const struct {
        const char* file;
        std::string text;
        const char* message;
    } cases[] = {
        {"pins.blif", wide_model(20000), "design 't' has 20000 pins; the largest die of family 52 has "},
        {"clocks.blif",
         ".model clocks\n.inputs a b c d\n.outputs q r s\n.latch d q re a 0\n.latch d r re b 0\n.latch d s re c 0\n.end\n",
         "design 'clocks': clock pin c cannot reach a clock-capable pin; the device has 2 for 3 clock pins"},
    };
    for (const auto& c : cases) {
        const HOST_RUN run = run_kormund_fit("--design " + scratch.write(c.file, c.text) + " --family 52");
        EXPECT_EQ(run.exit_status, 2) << c.file << "\n" << run.output.substr(0, 2000);
        EXPECT_TRUE(has(run.output, c.message)) << c.file << "\n" << run.output.substr(0, 2000);
        EXPECT_FALSE(has(run.output, "Stage initialize_fitter")) << c.file << "\n" << run.output.substr(0, 2000);
    }
}

// Every failure is an error of the summary, and the exit status follows the summary: internal
// errors the compile goes on after, a failing Tcl script, a partitioner run that finds no
// placement (with its reason).
TEST(KormundFitHostileInput, EveryFailureIsCountedInTheSummaryAndTheExitStatus) {
    SCRATCH_DIR scratch;
    const std::string script = scratch.write("fails.tcl", "error {script broke}\n");
    // In the first case the summary counts succeeded steps and names no failed one, yet its 2
    // errors alone make the exit status 1. The 23 is the number of steps that succeed in that
    // compile, so adding or removing a step changes it. In the other two a step fails and posts
    // one error.
    const struct {
        std::string arguments;
        const char* summary;
        std::string message;
    } cases[] = {
        {"--design rudi_pr --family 50 --ini khd_inherit_preservation=off", "23 step(s) succeeded; 2 error(s)",
         "Internal Error: INI flow not yet updated for CDB_RE_ROUTING!"},
        {"--stages place --tcl " + script, "tcl_script failed; 1 error(s)",
         "Error (0): The Tcl script " + script + " failed:\nscript broke"},
        {"--family 29 --stages place --ini part_instead_of_apl_ble=on --ini tavro_part_target_util_lut=0.001",
         "place failed; 1 error(s)", "Error (0): The FIT partitioner found no placement: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const HOST_RUN run = run_kormund_fit(c.arguments);
        EXPECT_EQ(run.exit_status, 1) << run.output;
        EXPECT_TRUE(has(run.output, c.summary)) << run.output;
        EXPECT_TRUE(has(run.output, c.message)) << run.output;
    }
}

TEST(KormundFitHostileInput, ATclScriptsExitStopsTheCompileWhichShutsDownAndReportsIt) {
    SCRATCH_DIR scratch;
    // The script's own code is not passed on: 3, 4 and 5 all end the host with 1, while a bare
    // exit, which is exit 0 in Tcl, ends it with 0. The catch case shows that a script cannot hold
    // back its exit as it could an error. The arguments end in a space or in = so that the path
    // can be appended directly.
    const struct {
        const char* what;
        std::string arguments;  // the script's path follows
        const char* script;
        int exit_status;
        const char* step;
        const char* message;
    } cases[] = {
        {"--tcl exit 3", "--stages place --tcl ", "puts before\nexit 3\nputs after\n", 1, "tcl_script",
         "Error (0): The Tcl script {} called exit 3 during tcl_script; the compile stops"},
        {"--tcl exit inside catch", "--stages place --tcl ", "puts before\ncatch {exit 4}\nputs after\n", 1,
         "tcl_script", "Error (0): The Tcl script {} called exit 4 during tcl_script; the compile stops"},
        {"--tcl exit 0", "--stages place --tcl ", "puts before\nexit\nputs after\n", 0, "tcl_script",
         "Info (0): The Tcl script {} called exit 0 during tcl_script; the compile stops"},
        {"plan script exit", "--stages post_plan_ops,place --ini tavro_post_plan_ops_tcl=",
         "puts before\nexit 5\nputs after\n", 1, "post_plan_ops",
         "Error (0): The Tcl script {} called exit 5 during post_plan_ops; the compile stops"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string script = scratch.write("exit.tcl", c.script);
        const HOST_RUN run = run_kormund_fit(c.arguments + script);
        EXPECT_EQ(run.exit_status, c.exit_status) << run.output;
        std::string message = c.message;
        // Each message must hold {}: without it find returns npos and replace throws
        // std::out_of_range.
        message.replace(message.find("{}"), 2, script);
        EXPECT_TRUE(has(run.output, message)) << run.output;
        // The first text without the second shows that the script ran up to its exit and no
        // further, also when the exit stands inside catch.
        EXPECT_TRUE(has(run.output, "before\n") && !has(run.output, "after\n")) << run.output;
        EXPECT_EQ(step_result(run.output, c.step), c.exit_status == 0 ? "succeeded" : "FAILED") << run.output;
        // The shutdown step has to run and succeed even when the step before it failed.
        EXPECT_EQ(step_result(run.output, "shutdown_fitter"), "succeeded") << run.output;
        EXPECT_TRUE(has(run.output, "Summary: ")) << run.output;
    }
}

TEST(KormundFitHostileInput, AFailedOrMissingPlanScriptIsAWarningNamingTheFile) {
    SCRATCH_DIR scratch;
    const std::string failing = scratch.write("fails.tcl", "error {script broke}\n");
    const std::string missing = (scratch.path / "missing.tcl").string();
    // Both pairs deduce to std::string and const char*, as the elements of a braced list must
    // share one type. The second reason is just the beginning of Tcl's own error text.
    for (const auto& [path, reason] : {std::pair{failing, "script broke"}, std::pair{missing, "couldn't read file"}}) {
        const HOST_RUN run = run_kormund_fit("--stages post_plan_ops --ini tavro_post_plan_ops_tcl=" + path);
        // The same failing script given with --tcl ends the run with status 1; named by this INI
        // it leaves the status at 0.
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_TRUE(has(run.output, "Warning (0): The Tcl script " + path +
                                        " named by INI tavro_post_plan_ops_tcl failed: " + reason))
            << run.output;
    }
}

TEST(KormundFitHostileInput, StageSelectionsLackingAPrerequisiteAreRefused) {
    // The third case does select place and is still refused, because finalize needs the result of
    // route: each stage is checked against its own prerequisite.
    const struct {
        const char* stages;
        const char* message;
    } cases[] = {
        {"route", "--stages: route works on the result of place, which is not selected"},
        {"global_route", "--stages: global_route works on the result of place, which is not selected"},
        {"place,finalize", "--stages: finalize works on the result of route, which is not selected"},
        {"place,write_out_tdb_netlist", "--stages: write_out_tdb_netlist works on the result of route"},
    };
    for (const auto& c : cases) {
        const HOST_RUN run = run_kormund_fit(std::string("--stages ") + c.stages);
        EXPECT_EQ(run.exit_status, 2) << c.stages << "\n" << run.output;
        EXPECT_TRUE(has(run.output, c.message)) << c.stages << "\n" << run.output;
        // Progress lines have a capital S and a space after the word, so the "--stages:" of the
        // refusal itself does not match.
        EXPECT_FALSE(has(run.output, "Stage ")) << c.stages;
    }
}

TEST(KormundFitHostileInput, AnUnroutedDesignHasNoTimingSummary) {
    const HOST_RUN run = run_kormund_fit("--stages place");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    // The summary has to state why timing is absent, and no corner line may appear beside that
    // statement.
    EXPECT_TRUE(has(run.output, "Timing: not analysed, the design was not routed\n")) << run.output;
    EXPECT_FALSE(has(run.output, "Timing corner ")) << run.output;
}

TEST(KormundFitHostileInput, IniNamesThatNothingReadsAreWarnedAndAByteOrderMarkIsSkipped) {
    SCRATCH_DIR scratch;
    // The literal is split after the mark because a hex escape takes every hex digit that follows:
    // joined, \xBF would swallow the "deb" of debug_msg.
    const std::string ini = scratch.write("bom.ini", "\xEF\xBB\xBF" "debug_msg=on\n");
    // DEBUG_MSG differs from a known name only in case, so it goes unread but earns a hint. The
    // other name gets no hint, which the newline straight after "reads it" in the expected text
    // proves.
    const HOST_RUN run = run_kormund_fit("--ini-file " + ini + " --ini DEBUG_MSG=on "
                                         "--ini nothing_like_any_option=1 --stages initialize_fitter");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "Debug (")) << "the first name after the mark is applied\n" << run.output;
    for (const char* warning :
         {"Warning (0): INI option DEBUG_MSG is set but nothing in this compile reads it; did you mean debug_msg?\n",
          "Warning (0): INI option nothing_like_any_option is set but nothing in this compile reads it\n"})
        EXPECT_TRUE(has(run.output, warning)) << warning << run.output;
    EXPECT_FALSE(has(run.output, "INI option debug_msg ")) << run.output;
}

// A clock net whose name starts with "-" is still a target, not an option.
TEST(KormundFitHostileInput, AClockNetNamedLikeAnOptionIsConstrained) {
    SCRATCH_DIR scratch;
    const std::string design =
        scratch.write("dash.blif", ".model dash\n.inputs d -clk\n.outputs q\n.latch d q re -clk 0\n.end\n");
    // The script lists the clocks and creates none, so the name it prints comes from what the run
    // had set up before the script.
    const HOST_RUN run = run_kormund_fit("--design " + design + " --stages initialize_fitter --tcl " +
                                         scratch.write("clocks.tcl", "puts \"clocks: [get_clocks]\"\n"));
    EXPECT_EQ(run.exit_status, 0) << run.output;
    // The newline straight after the name leaves no room for a second clock in the list.
    EXPECT_TRUE(has(run.output, "clocks: -clk\n")) << run.output;
}

}  // namespace
