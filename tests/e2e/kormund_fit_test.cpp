#include "test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;

struct RUN {
    int exit_status = -1;
    std::string output;  // standard output and error together
};

// Runs kormund_fit with the arguments (already quoted for the shell) and an optional environment
// assignment in front.
RUN run_host(const std::string& arguments, const std::string& environment = {}) {
    const std::string command = environment + " " + KORMUND_FIT_PATH + " " + arguments + " 2>&1";
    RUN run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> progress_lines(const std::string& output) {
    static const std::regex progress(R"(^Stage (\S+) +(succeeded|FAILED) +[0-9.]+ s$)");
    std::vector<std::string> stages;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (std::smatch match; std::regex_match(line, match, progress)) stages.push_back(match[1].str() + " " + match[2].str());
    return stages;
}

struct SCRATCH_DIR {
    fs::path path = fs::temp_directory_path() / ("kormund_fit_e2e_" + std::to_string(::getpid()));
    SCRATCH_DIR() { fs::create_directories(path); }
    ~SCRATCH_DIR() { fs::remove_all(path); }
};

TEST(KormundFit, CompilesTheBuiltInDesignThroughEveryStageInOrder) {
    SCRATCH_DIR scratch;
    const RUN run = run_host("--design builtin --out " + (scratch.path / "out").string());
    EXPECT_EQ(run.exit_status, 0) << run.output;
    const std::vector<std::string> expected = {
        "initialize_fitter", "process_design_without_device", "load_user_constraints",
        "clear_and_reload_zorvel_constraints", "run_u2b2_prefit", "post_plan_ops", "perform_port_translation",
        "perform_p2c", "perform_user_logic_duplication", "cio_translate_current_strengths", "place", "global_route",
        "route", "check_and_report", "bsyn", "bsyn_post_route_fixup_iter", "retime", "fastforward", "convert_lutram",
        "finalize", "write_out_tdb_netlist", "shutdown_fitter"};
    std::vector<std::string> succeeded;
    for (const std::string& stage : expected) succeeded.push_back(stage + " succeeded");
    EXPECT_EQ(progress_lines(run.output), succeeded);
    EXPECT_NE(run.output.find("Summary: 22 step(s) succeeded; 0 error(s)"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_directory(scratch.path / "out"));
}

TEST(KormundFit, RunsTheSelectedStagesWithDebugLinesFromTheIniOptions) {
    SCRATCH_DIR scratch;
    const fs::path ini = scratch.path / "fit.ini";
    std::ofstream(ini) << "# debug output\ndebug_msg=on\nthis line is malformed\n";
    const RUN run = run_host("--ini-file " + ini.string() + " --ini tavro_finalize_irspar=off --stages place,route");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(progress_lines(run.output), (std::vector<std::string>{"initialize_fitter succeeded", "place succeeded",
                                                                   "route succeeded", "shutdown_fitter succeeded"}));
    EXPECT_NE(run.output.find("Debug (TAVRO): not built yet: TAVRO_EXPERT::place"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Debug (TAVRO): tavro_finalize_irspar=off, read INI for hydra_test_incremental_router"),
              std::string::npos);
    EXPECT_NE(run.output.find(ini.string() + ":3"), std::string::npos) << "the malformed line is reported with its place";
    EXPECT_NE(run.output.find("Warning ("), std::string::npos);
}

TEST(KormundFit, EvaluatesTheTclScriptOnceTheStagesHaveRunAndFailsTheCompileOnItsError) {
    SCRATCH_DIR scratch;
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
        const RUN run = run_host("--stages place --tcl '" + script.string() + "'");
        EXPECT_EQ(run.exit_status, c.exit_status) << run.output;
        EXPECT_EQ(progress_lines(run.output),
                  (std::vector<std::string>{"initialize_fitter succeeded", "place succeeded",
                                            std::string("tcl_script ") + c.tcl_result, "shutdown_fitter succeeded"}));
        EXPECT_NE(run.output.find(c.printed), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("\ninjected\n"), std::string::npos) << run.output;
    }
}

TEST(KormundFit, BadOptionsAndUnreadableInputExitWithStatusTwo) {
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
        {"--stages place,bogus", "unknown stage \"bogus\""},
        {"--stages place,", "unknown stage \"\""},
        {"--ini novalue", "--ini needs NAME=VALUE"},
        {"--ini-file /nonexistent/fit.ini", "cannot read the INI file"},
        {"--ini-file /", "cannot read the INI file"},
        {"--tcl /nonexistent/script.tcl", "cannot read the Tcl file"},
        {"--out /dev/null/out", "cannot create the output folder"},
    };
    for (const auto& c : cases) {
        const RUN run = run_host(c.arguments);
        EXPECT_EQ(run.exit_status, 2) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
        EXPECT_TRUE(progress_lines(run.output).empty()) << c.arguments;
    }
}

TEST(KormundFit, HelpListsTheOptionsAndStages) {
    const RUN run = run_host("--help");
    EXPECT_EQ(run.exit_status, 0);
    for (const char* word : {"--design NAME|FILE", "--family CODE", "--ini NAME=VALUE", "--ini-file FILE", "--out DIR",
                             "--tcl FILE", "--stages LIST", "bsyn_post_route_fixup_iter"})
        EXPECT_NE(run.output.find(word), std::string::npos) << word;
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
        const RUN run = run_host("", std::string("KORMUND_FIT_TEST_MODULE=") + c.module);
        EXPECT_EQ(run.exit_status, 4) << c.module << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_TRUE(progress_lines(run.output).empty()) << c.module;
    }
    const RUN without_bsyn = run_host("", "KORMUND_FIT_TEST_MODULE=fitter_tavro_without_bsyn");
    EXPECT_EQ(without_bsyn.output.find("lacks the export tavro_place"), std::string::npos) << "only the missing one";
}

}  // namespace
