// The module's Tcl commands run by a script after a compile, and the formal-verification scripts
// written after the stages that set a snapshot.
#include "host_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string FULL_COMPILE_29 = "--design builtin --family 29 ";

// Each command under catch, printed as "code <command>=<code>" and, on an error, its message.
std::string catching(const std::vector<std::string>& commands) {
    // The packages are required outside any catch, so a package that does not load fails the
    // script itself instead of showing up as a command's code. An empty command list leaves only
    // this line, which gives some tests a baseline run that loads the same packages and does
    // nothing more.
    std::string script = "package require ::kormund::eco_fitter\npackage require ::kormund::tavro\n";
    // Braces hand the command to catch unevaluated, and $code is substituted only when the script
    // prints. For "tavro_part -cuts garbage" the output is "code <tavro_part -cuts garbage>=1" and
    // then "message <Invalid cuts garbage>". The command text also stands inside the quotes, where
    // Tcl would evaluate brackets and dollar signs, so a command passed here must hold neither.
    for (const std::string& command : commands)
        script += "set code [catch {" + command + "} message]\nputs \"code <" + command +
                  ">=$code\"\nif {$code} { puts \"message <$message>\" }\n";
    return script;
}

// The debug lines of the module and the suite come in order; the script's own lines may not.
std::string from_last(const std::string& output, const std::string& part) {
    // rfind takes the last occurrence, so the result begins at the last call's line and runs to
    // the end of the output. A missing part gives an empty string, which makes a starts_with check
    // fail instead of passing unnoticed.
    const size_t at = output.rfind(part);
    return at == std::string::npos ? std::string() : output.substr(at);
}

TEST(KormundFitTcl, ResynthesisCommandsRunUnderTheirOverridesAfterAFullCompile) {
    SCRATCH_DIR scratch;
    // The order matters at the end: bsyn_post_route has to stay last, because the final strategy
    // line is read as its own.
    const std::vector<std::string> commands = {"bsyn_resynthesis",
                                               "test_retiming",
                                               "bsyn_remove_wireluts -setup_guard abc -hold_guard 30",
                                               "tavro_pca",
                                               "tavro_do_ram_op",
                                               "bsyn_post_route -early_zipi"};
    const std::string script = scratch.write("eco.tcl", catching(commands));
    // The value 7 differs from the on and off that the overrides write, so its return in the final
    // line shows that the user's setting was put back rather than left overridden or cleared.
    const HOST_RUN run = run_kormund_fit(FULL_COMPILE_29 + "--ini debug_msg=on --ini bsyn_irtm=7 --tcl " + script);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    for (const std::string& command : commands) EXPECT_TRUE(has(run.output, "code <" + command + ">=0\n")) << command;

    const std::string last_bsyn = from_last(run.output, "bsyn strategy=");
    EXPECT_TRUE(has(run.output, "bsyn strategy=32 options=0,0,0,0,0,1 bsyn_irtm=off bsyn_lut_rot=on bsyn_pr_resyn=on "
                                "bsyn_wirelut_removal=off "));
    EXPECT_TRUE(has(run.output, "bsyn strategy=32 options=0,0,0,0,0,1 bsyn_irtm=on bsyn_lut_rot=off bsyn_pr_resyn=off "
                                "bsyn_wirelut_removal=off "));
    // Only the numeric guard gets through: -setup_guard abc leaves its flag off and its value
    // empty, while -hold_guard 30 sets the flag on and the value 30.
    EXPECT_TRUE(has(run.output, "bsyn strategy=32 options=0,0,0,0,0,1 bsyn_irtm=off bsyn_lut_rot=off bsyn_pr_resyn=off "
                                "bsyn_wirelut_removal=on bsyn_post_route_zipi_tricks= bsyn_run_post_route_skewopt=off "
                                "bsyn_post_route_max_iteration= bsyn_run_post_route_zipi_flow= "
                                "set_bsyn_remove_wirelut_setup_guard=off bsyn_remove_wirelut_setup_guard= "
                                "set_bsyn_remove_wirelut_hold_guard=on bsyn_remove_wirelut_hold_guard=30"));
    // The last call: the early zipi strategy, every override restored.
    EXPECT_TRUE(last_bsyn.starts_with("bsyn strategy=128 options=0,0,0,0,0,1 bsyn_irtm=7 bsyn_lut_rot= bsyn_pr_resyn= "
                                      "bsyn_wirelut_removal= bsyn_post_route_zipi_tricks= bsyn_run_post_route_skewopt= "))
        << last_bsyn;
    EXPECT_EQ(count_of(run.output, "Warning (21756)"), 1) << run.output;
    EXPECT_TRUE(has(run.output, "Warning (21756): Illegal argument type for setup guardband or hold guardband. The "
                                "Fitter is using the default value for setup guardband (100) and hold guardband (100)."));
}

TEST(KormundFitTcl, PlacementCommandsAfterThePlaceStageAndARefusedCutText) {
    SCRATCH_DIR scratch;
    const std::vector<std::string> commands = {"tavro_apl", "tavro_pre_place", "tavro_part", "tavro_part -cuts garbage"};
    const std::string script = scratch.write("place.tcl", catching(commands));
    const HOST_RUN run =
        run_kormund_fit(FULL_COMPILE_29 + "--stages place --ini debug_msg=on --tcl " + script);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "ZOV URE returned result=true"));
    // Indexed like commands. Tcl's catch gives 0 for success and 1 for an error, so only the
    // malformed cut text is expected to fail; because catch absorbs that error, the exit status
    // above is still 0.
    const int codes[] = {0, 0, 0, 1};
    for (size_t i = 0; i < commands.size(); ++i)
        EXPECT_TRUE(has(run.output, "code <" + commands[i] + ">=" + std::to_string(codes[i]) + "\n")) << commands[i];
    EXPECT_TRUE(has(run.output, "message <Invalid cuts garbage>"));
}

// Each command prints its operation's lines once more than the compile alone does.
TEST(KormundFitTcl, NetlistAndRepairCommandsRunTheirOperationsAfterAFullCompile) {
    SCRATCH_DIR scratch;
    const std::string options = "--assign 854=219 --ini debug_msg=on --ini tavro_spar_debug=on "
                                "--ini tavro_verbose_port_translation=on --tcl ";
    const std::vector<std::string> commands = {"port_translation", "tavro_do_dsp_sign_ext", "tavro_irspar"};
    const std::vector<std::string> lines = {"Port translation begins", "MAC Sign Extension Summary:", "IRSPAR Max iters"};
    // The compile can print these lines by itself, so a plain search would prove nothing. This run
    // has the same options and loads the same packages but issues no command, which leaves the
    // commands as the only difference between the two counts.
    const HOST_RUN alone = run_kormund_fit(FULL_COMPILE_29 + options + scratch.write("alone.tcl", catching({})));
    const HOST_RUN run = run_kormund_fit(FULL_COMPILE_29 + options + scratch.write("netlist.tcl", catching(commands)));
    ASSERT_EQ(alone.exit_status, 0) << alone.output;
    ASSERT_EQ(run.exit_status, 0) << run.output;
    for (size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i]);
        EXPECT_TRUE(has(run.output, "code <" + commands[i] + ">=0\n"));
        EXPECT_EQ(count_of(run.output, lines[i]), count_of(alone.output, lines[i]) + 1);
    }
}

// Before routing, or once the route stage has let the timing netlist go, the hold repair has
// nothing to work on: its command is a Tcl error naming what is missing, and the compile goes on.
TEST(KormundFitTcl, HoldRepairBeforeRoutingAndTimingIsATclErrorNamingWhatIsMissing) {
    SCRATCH_DIR scratch;
    const std::string script = scratch.write("hold.tcl", catching({"test_route_hold_fixup"}));
    // Each arguments text ends exactly where the script path belongs, so nothing may be added
    // after it. The second case hands the script over through an INI value instead of --tcl.
    const struct {
        const char* arguments;  // the script's path follows
        const char* missing;
    } cases[] = {
        {"--family 29 --stages place --tcl ", "the design is not routed"},
        {"--family 29 --stages post_plan_ops --ini tavro_post_plan_ops_tcl=", "the design is not routed"},
        {"--family 52 --stages place,route --tcl ", "no timing netlist is loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const HOST_RUN run = run_kormund_fit(std::string("--design builtin ") + c.arguments + script);
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_TRUE(has(run.output, std::string("message <test_route_hold_fixup: ") + c.missing +
                                        "; run it on a routed and timed design>"))
            << run.output;
    }
}

TEST(KormundFitTcl, PortTranslationOnFamily50RunsNothingAndSucceeds) {
    SCRATCH_DIR scratch;
    const std::string compile = "--design builtin --family 50 --stages place --ini debug_msg=on "
                                "--ini tavro_verbose_port_translation=on --tcl ";
    const HOST_RUN alone = run_kormund_fit(compile + scratch.write("alone.tcl", catching({})));
    const HOST_RUN run = run_kormund_fit(compile + scratch.write("ports.tcl", catching({"port_translation"})));
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "code <port_translation>=0\n"));
    // The counts are compared with each other and not with zero: the command returns 0 yet adds no
    // translation to whatever the compile prints by itself.
    EXPECT_EQ(count_of(run.output, "Port translation begins"), count_of(alone.output, "Port translation begins"));
}

// The scripts of the planned, placed and routed snapshots, in the folder the compile runs in.
TEST(KormundFitTcl, FormalVerificationScriptsAreWrittenWhenTheProjectAsksForThem) {
    const std::string scripts[] = {"verification/planned/eqcheck.tcl", "verification/placed/eqcheck.tcl",
                                   "verification/routed/eqcheck.tcl"};
    // The second list names the files to bring back from the run's folder; kept then holds the
    // text of those that were found, by path.
    const HOST_RUN_FILES keep = {{}, {std::begin(scripts), std::end(scripts)}};
    // ${device} is expected verbatim: the written script sets the variable and leaves its
    // substitution to the Tcl shell that reads it.
    const std::string header =
        "set kormund_root $::env(KORMUND_DIR);\nset device \"obdana\"\nload_settings ec_fpga_vorlig:${device}_kpro\n\n";

    const HOST_RUN on = run_kormund_fit(FULL_COMPILE_29 + "--assign 657=on", {}, keep);
    ASSERT_EQ(on.exit_status, 0) << on.output;
    for (const std::string& path : scripts) {
        ASSERT_TRUE(on.kept.count(path)) << path;
        EXPECT_TRUE(on.kept.at(path).starts_with(header)) << on.kept.at(path);
    }

    const HOST_RUN off = run_kormund_fit(FULL_COMPILE_29, {}, keep);
    ASSERT_EQ(off.exit_status, 0) << off.output;
    // Without the assignment not even the folder may appear, which is stricter than finding none
    // of the three scripts.
    EXPECT_EQ(std::count(off.working_files.begin(), off.working_files.end(), "verification"), 0);

    // Switching off the placed script must leave its neighbours alone: indexes 0 and 2, planned
    // and routed, are still written and only index 1 is gone.
    const HOST_RUN without_placed =
        run_kormund_fit(FULL_COMPILE_29 + "--assign 657=on --ini fitter_write_eqcheck_for_placed=off", {}, keep);
    ASSERT_EQ(without_placed.exit_status, 0) << without_placed.output;
    EXPECT_TRUE(without_placed.kept.count(scripts[0]));
    EXPECT_FALSE(without_placed.kept.count(scripts[1]));
    EXPECT_TRUE(without_placed.kept.count(scripts[2]));
}

}  // namespace
