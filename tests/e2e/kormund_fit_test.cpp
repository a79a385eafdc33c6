/*
 * Runs the kormund_fit host with whole command lines and judges each run by its exit status, its
 * printed output and the files it leaves. run_host starts a run, and progress_lines cuts the
 * output down to the stages and their results, so that a test can compare exactly what ran and in
 * what order. The expected status tells how far a run got: 0 for a finished compile, 1 for a
 * failing user script, 2 for refused arguments and 4 for a module that cannot be used, the last
 * two before any stage line. Tests that need files write them into a scratch folder of their own.
 */
#include "host_runner.h"
#include "test_support.h"


#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;

using RUN = HOST_RUN;

// The environment text has the form NAME=value and applies to this run; the module tests use it to
// choose which module the host loads.
RUN run_host(const std::string& arguments, const std::string& environment = {}) {
    return run_kormund_fit(arguments, environment);
}

// Keeps the lines that match the stage pattern as a whole and drops the seconds, which differ from
// run to run: "Stage place succeeded 0.42 s" becomes "place succeeded". The order of the output is
// kept, and an output without stage lines gives an empty vector, which the tests for refused runs
// rely on.
std::vector<std::string> progress_lines(const std::string& output) {
    static const std::regex progress(R"(^Stage (\S+) +(succeeded|FAILED) +[0-9.]+ s$)");
    std::vector<std::string> stages;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (std::smatch match; std::regex_match(line, match, progress)) stages.push_back(match[1].str() + " " + match[2].str());
    return stages;
}

// The retiming stages run only for a family with zipi registers.
TEST(KormundFit, CompilesTheBuiltInDesignThroughEveryStageInOrder) {
    const struct {
        const char* family;
        bool retiming;
        const char* summary;
    } cases[] = {{"52", false, "Summary: 21 step(s) succeeded; 0 error(s)"},
                 {"29", true, "Summary: 23 step(s) succeeded; 0 error(s)"}};
    for (const auto& c : cases) {
        SCRATCH_DIR scratch;
        const RUN run = run_host("--design builtin --family " + std::string(c.family) + " --out " +
                                 (scratch.path / "out").string());
        EXPECT_EQ(run.exit_status, 0) << run.output;
        std::vector<std::string> expected = {
            "initialize_fitter", "rudi_initialize", "process_design_without_device", "load_user_constraints",
            "clear_and_reload_zorvel_constraints", "run_u2b2_prefit", "post_plan_ops", "perform_port_translation",
            "perform_p2c", "perform_user_logic_duplication", "cio_translate_current_strengths", "place",
            "global_route", "route", "check_and_report", "bsyn", "bsyn_post_route_fixup_iter", "convert_lutram",
            "finalize", "write_out_tdb_netlist", "shutdown_fitter"};
        // Index 17 is convert_lutram, so the two retiming stages go between
        // bsyn_post_route_fixup_iter and convert_lutram. They turn the 21 stages into the 23 that
        // the summary of family 29 counts. A stage added earlier in the list shifts this index.
        if (c.retiming) expected.insert(expected.begin() + 17, {"retime", "fastforward"});
        std::vector<std::string> succeeded;
        for (const std::string& stage : expected) succeeded.push_back(stage + " succeeded");
        // Comparing whole vectors catches a missing, extra, failed or misplaced stage at once.
        EXPECT_EQ(progress_lines(run.output), succeeded) << c.family;
        EXPECT_NE(run.output.find(c.summary), std::string::npos) << run.output;
        for (const char* result : {".fit.rpt", ".place", ".route"})
            EXPECT_TRUE(fs::is_regular_file(scratch.path / "out" / ("builtin_f" + std::string(c.family) + result))) << result;
    }
}

TEST(KormundFit, RunsTheSelectedStagesWithDebugLinesFromTheIniOptions) {
    SCRATCH_DIR scratch;
    const fs::path ini = scratch.path / "fit.ini";
    // One line for each kind of input: a comment, a setting and a line that cannot be parsed. The
    // last causes only a warning that gives the file and line number 3, so comment lines count,
    // and the run still succeeds.
    std::ofstream(ini) << "# debug output\ndebug_msg=on\nthis line is malformed\n";
    const RUN run = run_host("--ini-file " + ini.string() + " --ini tavro_finalize_irspar=off --stages place,route");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    // Selecting place and route does not drop the opening and closing steps: both initialisations
    // and the shutdown run as well.
    EXPECT_EQ(progress_lines(run.output),
              (std::vector<std::string>{"initialize_fitter succeeded", "rudi_initialize succeeded", "place succeeded",
                                        "route succeeded", "shutdown_fitter succeeded"}));
    EXPECT_NE(run.output.find("Debug (TAVRO): Finished placement"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Debug (TAVRO): tavro_finalize_irspar=off, read INI for hydra_test_incremental_router"),
              std::string::npos);
    EXPECT_NE(run.output.find(ini.string() + ":3"), std::string::npos) << "the malformed line is reported with its place";
    EXPECT_NE(run.output.find("Warning ("), std::string::npos);
}

TEST(KormundFit, NetlistDumpsAreNamedAfterTheDesignInsideTheOutputFolder) {
    SCRATCH_DIR scratch;
    const fs::path blif = scratch.path / "escape.blif";
    std::ofstream(blif) << ".model ../../escape\n.inputs a\n.outputs b\n.names a b\n1 1\n.end\n";
    struct CASE {
        std::string design;
        std::string base;  // of the dump and the results in the output folder
    };
    // The first design text carries its family option along, since it is pasted into the command
    // line as it stands. In the second, each of the six characters of "../../" becomes an
    // underscore, which gives "______escape".
    const CASE cases[] = {
        {"builtin --family 52", "builtin_f52"},
        {blif.string(), "______escape"},  // the model's name cannot leave the folder
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.design);
        const fs::path out = scratch.path / "out";
        // Both cases share this folder, and the exact comparison of its contents below would also
        // see the files of the case before.
        fs::remove_all(out);
        const RUN run = run_host("--design " + c.design + " --out " + out.string() +
                                 " --ini debug_dump_netlist_to_json=on --stages process_design_without_device");
        EXPECT_EQ(run.exit_status, 0) << run.output;
        std::set<std::string> written;
        for (const fs::directory_entry& entry : fs::directory_iterator(out)) written.insert(entry.path().filename().string());
        // Only the pre-fit stage ran: the dump and the report, no placement or routing.
        EXPECT_EQ(written, (std::set<std::string>{c.base + ".pre_fit_netlist.json", c.base + ".fit.rpt"}));
    }
    EXPECT_FALSE(fs::exists(scratch.path.parent_path().parent_path() / "escape.pre_fit_netlist.json"));
}

TEST(KormundFit, OpensAndClosesTheRunForRealAndRunsTheSmallStepsPerFamily) {
    const struct {
        int family;
        bool zipi;  // carry-chain registers are forced into zipi mode
    } cases[] = {{29, true}, {50, true}, {15, false}, {52, false}};
    for (const auto& c : cases) {
        const RUN run = run_host("--family " + std::to_string(c.family) + " --ini debug_msg=on");
        EXPECT_EQ(run.exit_status, 0) << run.output;
        for (const char* placeholder : {"not built yet: tavro_initialize", "not built yet: tavro_release",
                                        "not built yet: tavro_toggle", "not built yet: tavro_write_intermediate"})
            EXPECT_EQ(run.output.find(placeholder), std::string::npos) << placeholder;
        // Compared with the flag rather than just expected, so that families 15 and 52 fail the
        // test if they print the line.
        EXPECT_EQ(std::regex_search(run.output, std::regex(R"(Forced \d+ carry chain registers to ZIPI mode)")), c.zipi)
            << c.family;
        for (const char* line : {"Memory usage after initialize_fitter: peak ",
                                 "Intermediate fitter snapshots will not be committed because",
                                 "Deleting all memory required to exist until the end of the fitter..."})
            EXPECT_NE(run.output.find(line), std::string::npos) << c.family << ": " << line;
    }
}

TEST(KormundFit, EvaluatesTheTclScriptOnceTheStagesHaveRunAndFailsTheCompileOnItsError) {
    SCRATCH_DIR scratch;
    // The first file name holds a bracketed Tcl command. If the host pasted the path into a script
    // unquoted, Tcl would run it and print "injected" on a line of its own.
    const struct {
        const char* file;  // a file name is data: its brackets are never evaluated
        const char* script;
        int exit_status;
        const char* tcl_result;
        const char* printed;
    } cases[] = {
        {"ok [puts injected].tcl", "puts \"script ran\"\n", 0, "succeeded", "script ran"},
        {"fails.tcl", "error {script broke}\n", 1, "FAILED", "script broke"},
    };
    for (const auto& c : cases) {
        const fs::path script = scratch.path / c.file;
        std::ofstream(script) << c.script;
        // The single quotes keep a path with spaces and brackets together as one argument.
        const RUN run = run_host("--stages place --tcl '" + script.string() + "'");
        EXPECT_EQ(run.exit_status, c.exit_status) << run.output;
        // The script gets a progress line of its own after the selected stage, and the shutdown
        // still runs when the script has failed.
        EXPECT_EQ(progress_lines(run.output),
                  (std::vector<std::string>{"initialize_fitter succeeded", "rudi_initialize succeeded", "place succeeded",
                                            std::string("tcl_script ") + c.tcl_result, "shutdown_fitter succeeded"}));
        EXPECT_NE(run.output.find(c.printed), std::string::npos) << run.output;
        // The search includes both line ends because the file name itself contains "injected", and
        // a message that quotes the path must not count as a hit.
        EXPECT_EQ(run.output.find("\ninjected\n"), std::string::npos) << run.output;
    }
}

TEST(KormundFit, BadOptionsAndUnreadableInputExitWithStatusTwo) {
    // Neighbouring cases keep similar mistakes apart. A missing value and an empty one have
    // different messages; 99999999999 does not fit a 32-bit int and is refused as a number, while
    // 7 is a valid number without designs; a trailing comma in --stages leaves an empty stage
    // name. For --out, /dev/null exists but is no folder, and /proc is a folder that takes no
    // files.
    const struct {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"--bogus", "unknown option \"--bogus\""},
        {"--design", "--design needs a value"},
        {"--design=", "--design needs a non-empty value"},
        {"--design builtin --design builtin", "--design given more than once"},
        {"--design /nonexistent/design.blif", "neither a built-in design nor a readable file"},
        {"--design no_such_design", "neither a built-in design nor a readable file"},
        {"--family abc", "--family needs a non-negative integer"},
        {"--family -1", "--family needs a non-negative integer"},
        {"--family 99999999999", "--family needs a non-negative integer"},
        {"--family 7", "no designs for family 7 (the families are 15, 29, 50 or 52)"},
        {"--stages place,bogus", "unknown stage \"bogus\""},
        {"--stages place,", "unknown stage \"\""},
        {"--ini novalue", "--ini needs NAME=VALUE"},
        {"--ini-file /nonexistent/fit.ini", "cannot read the INI file"},
        {"--ini-file /", "cannot read the INI file"},
        {"--tcl /nonexistent/script.tcl", "cannot read the Tcl file"},
        {"--out /dev/null/out", "cannot create the output folder"},
        {"--out /dev/null", "the output folder /dev/null is not a folder"},
        {"--out /proc", "cannot write into the output folder /proc"},
    };
    for (const auto& c : cases) {
        const RUN run = run_host(c.arguments);
        EXPECT_EQ(run.exit_status, 2) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
        // No stage line may appear: the arguments are refused before any stage starts, not halfway
        // through a compile.
        EXPECT_TRUE(progress_lines(run.output).empty()) << c.arguments;
    }
}

TEST(KormundFit, HelpListsEachOptionOnceAndTheStages) {
    const RUN run = run_host("--help");
    EXPECT_EQ(run.exit_status, 0);
    for (const char* word : {"--design NAME|FILE", "--family CODE", "--ini NAME=VALUE", "--ini-file FILE", "--out DIR",
                             "--tcl FILE", "--stages LIST", "bsyn_post_route_fixup_iter"}) {
        const size_t first = run.output.find(word);
        EXPECT_NE(first, std::string::npos) << word;
        // The second search starts one character after the first hit. It needs the guard because
        // npos + 1 wraps round to 0 and would search from the beginning again.
        if (first != std::string::npos) EXPECT_EQ(run.output.find(word, first + 1), std::string::npos) << word;
    }
    // The families and the built-in designs a user can ask for.
    for (const char* text : {"15, 29, 50 or 52 (default: 52)", "Built-in designs: builtin, part_clusters, macs,", " p2c_uib\n"})
        EXPECT_NE(run.output.find(text), std::string::npos) << text;
}

TEST(KormundFit, AModuleThatCannotBeUsedIsReportedByName) {
    const struct {
        const char* module;
        const char* message;
    } cases[] = {
        {"fitter_tavro_without_bsyn", "the module lacks the export tavro_bsyn bool (char const*)"},
        {"fitter_fitapi", "the module lacks the export tavro_initialize_fitter bool (CMP_FACADE*)"},
        {"no_such_module", "cannot load the module: thr_drl_load: libno_such_module.so not found"},
    };
    for (const auto& c : cases) {
        // The arguments are left empty, so the module named in the environment is the only thing
        // that can make the run fail. Status 4 keeps this failure apart from the 2 of bad
        // arguments.
        const RUN run = run_host("", std::string("KORMUND_FIT_TEST_MODULE=") + c.module);
        EXPECT_EQ(run.exit_status, 4) << c.module << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_TRUE(progress_lines(run.output).empty()) << c.module;
    }
    // A module that lacks one export must not have its other exports reported as missing, so the
    // name of one it does have is looked for here.
    const RUN without_bsyn = run_host("", "KORMUND_FIT_TEST_MODULE=fitter_tavro_without_bsyn");
    EXPECT_EQ(without_bsyn.output.find("lacks the export tavro_place"), std::string::npos) << "only the missing one";
}

TEST(KormundFit, TclScriptLoadsTheModulesPackagesAndRunsTheirCommands) {
    SCRATCH_DIR scratch;
    const char* const every_command =
        "bsyn_resynthesis test_resynthesis bsyn_retiming test_retiming bsyn_reroute test_reroute bsyn_replace "
        "test_replace bsyn_bypass_removal test_bypass_removal bsyn_useful_skew test_useful_skew bsyn_remove_wireluts "
        "test_remove_wireluts bsyn_post_route test_post_route_physical_synthesis tavro_irspar test_route_hold_fixup "
        "optimize_tbff test_tbff clear_tbff port_translation apl_place tavro_apl tavro_part fit_part tavro_pre_place "
        "pre_place tavro_pca tavro_do_dsp_sign_ext tavro_do_ram_op";
    // Tcl's info commands gives an empty result for an unknown name, so every absent command is
    // collected and shown in one line; missing=<> means that none is absent. A name added to
    // every_command is checked without further changes.
    const std::string report_missing = std::string("set missing {}\n") + "foreach command {" + every_command +
                                       "} { if {[info commands $command] eq {}} { lappend missing $command } }\n"
                                       "puts \"missing=<$missing>\"\n";
    // load with an empty file name asks Tcl for a package already present in the process, found by
    // its prefix. Each script mixes both ways of loading, in opposite order, and must still print
    // version 1.0 and find every command.
    const struct {
        const char* title;
        const char* loads;
    } cases[] = {
        {"package require, then load", "puts \"version=[package require ::kormund::eco_fitter]\"\nload {} Tavro\n"},
        {"load, then package require", "load {} Eco_fitter\nputs \"version=[package require ::kormund::tavro]\"\n"},
    };
    for (const auto& c : cases) {
        const fs::path script = scratch.path / "packages.tcl";
        // bsyn_post_route runs without catch, so an error from it would fail the script and with
        // it the compile. The tavro_part call is meant to be refused: catch turns its error into
        // the code 1, printed as rejected=1.
        std::ofstream(script) << c.loads << report_missing
                              << "bsyn_post_route -e -i 3\n"
                                 "puts \"rejected=[catch {tavro_part -c x}]\"\n";
        const RUN run = run_host("--stages place --ini debug_msg=on --tcl " + script.string());
        EXPECT_EQ(run.exit_status, 0) << c.title << "\n" << run.output;
        for (const char* printed : {"version=1.0\n", "missing=<>\n", "rejected=1\n"})
            EXPECT_NE(run.output.find(printed), std::string::npos) << c.title << ": " << printed << "\n" << run.output;
        EXPECT_EQ(run.output.find("not built yet: tavro_part"), std::string::npos) << c.title;
    }
}

}  // namespace
