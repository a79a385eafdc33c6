// Outputs through the host: standard output that cannot be written fails the run, files that
// cannot be written are named, and the output folder holds only what this run produced, where
// the command line put it.
#include "host_runner.h"
#include "test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

struct STREAMS_RUN {
    int exit_status = -1;
    std::string captured;  // what reached the pipe
};

// Runs the host in `folder` with the shell redirections given (the pipe is the shell's standard
// output before them).
STREAMS_RUN run_with_redirections(const fs::path& folder, const std::string& arguments, const std::string& redirections) {
    STREAMS_RUN run;
    const std::string command = "cd '" + folder.string() + "' && " + KORMUND_FIT_PATH + " " + arguments + " " + redirections;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.captured.append(buffer, n);
        const int status = pclose(pipe);
        run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

TEST(KormundFitHostileOutput, StandardOutputThatCannotBeWrittenFailsTheRun) {
    SCRATCH_DIR scratch;
    const std::string full = "kormund_fit: cannot write the standard output: No space left on device\n";
    const struct {
        const char* what;
        const char* arguments;
        const char* redirections;
        int exit_status;
        std::string captured;
    } cases[] = {
        {"the usage to a full disk", "--help", "2>&1 >/dev/full", 5, full},
        {"a compile's transcript to a full disk", "--stages initialize_fitter", "2>&1 >/dev/full", 5, full},
        {"standard output closed", "--stages initialize_fitter", "2>&1 >&-", 5, "kormund_fit: the standard output is closed\n"},
        {"an error to a full disk", "--design nope", "2>/dev/full", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const STREAMS_RUN run = run_with_redirections(scratch.path, c.arguments, c.redirections);
        EXPECT_EQ(run.exit_status, c.exit_status) << run.captured;
        EXPECT_EQ(run.captured, c.captured);
    }
}

// The placement and routing files stand for the stages of this run that produced them: none
// after a failed run, no routing without the route stage, neither without the place stage. A
// file of an earlier run that this one did not produce is gone.
TEST(KormundFitHostileOutput, TheOutputFolderHoldsOnlyWhatThisRunProduced) {
    SCRATCH_DIR scratch;
    const fs::path out = scratch.path / "out";
    const std::string failing = scratch.write("fails.tcl", "exit 3\n");
    const struct {
        const char* what;
        std::string arguments;
        int exit_status;
        std::set<std::string> results;
    } runs[] = {
        {"a whole compile", "", 0, {".fit.rpt", ".place", ".route"}},
        {"a failed compile after it", "--stages place --tcl " + failing, 1, {".fit.rpt"}},
        {"placement only", "--stages place", 0, {".fit.rpt", ".place"}},
        {"no stage that places", "--stages initialize_fitter", 0, {".fit.rpt"}},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        const HOST_RUN run = run_kormund_fit(r.arguments + " --out " + out.string());
        EXPECT_EQ(run.exit_status, r.exit_status) << run.output;
        std::set<std::string> results;
        for (const char* ending : {".fit.rpt", ".place", ".route"}) {
            const fs::path file = out / (std::string("builtin_f52") + ending);
            if (fs::exists(file)) results.insert(ending);
            if (fs::exists(file)) EXPECT_GT(fs::file_size(file), 0u) << file;
        }
        EXPECT_EQ(results, r.results);
    }
}

// A relative --out is taken from the folder the host started in, whatever folder a script moves to.
TEST(KormundFitHostileOutput, ARelativeOutputFolderStaysWhereTheCommandLineNamedIt) {
    SCRATCH_DIR scratch;
    const std::string script = scratch.write("moves.tcl", "cd /\n");
    // The run's working folder and the scratch folder are both in the system's temporary folder.
    const std::string relative = "../" + scratch.path.filename().string() + "/relative";
    const HOST_RUN run = run_kormund_fit("--stages place --tcl " + script + " --out " + relative);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(fs::is_regular_file(scratch.path / "relative" / "builtin_f52.fit.rpt"));
    EXPECT_TRUE(fs::is_regular_file(scratch.path / "relative" / "builtin_f52.place"));
    EXPECT_FALSE(fs::exists("/builtin_f52.fit.rpt"));
}

// The timing snapshot and the timing report cannot take their place: each is a warning naming
// it, nothing is left half-written, and the compile goes on.
TEST(KormundFitHostileOutput, ModuleFilesThatCannotBeWrittenAreWarnings) {
    SCRATCH_DIR scratch;
    const fs::path out = scratch.path / "out";
    fs::create_directories(out / "kormund_tdb_netlist.tdb" / "x");
    fs::create_directories(out / "builtin_f29.fit_sta.rpt");
    const HOST_RUN run =
        run_kormund_fit("--family 29 --ini tavro_finalize_create_sta_reports=on --out " + out.string());
    EXPECT_FALSE(has(run.output, "Internal Error")) << run.output;
    for (const fs::path& blocked : {out / "kormund_tdb_netlist.tdb", out / "builtin_f29.fit_sta.rpt"})
        EXPECT_TRUE(has(run.output, "Warning (0): Cannot write file " + blocked.string() + ": it is a folder\n"))
            << blocked << run.output;
    for (const fs::directory_entry& entry : fs::directory_iterator(out))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

// The automatic delay-chain optimiser's dumps go to the output folder, not the working folder.
TEST(KormundFitHostileOutput, TheDelayChainOptimisersDumpsGoToTheOutputFolder) {
    SCRATCH_DIR scratch;
    const fs::path out = scratch.path / "out";
    const HOST_RUN run = run_kormund_fit("--design io_delay --family 29 --assign 967=on --ini tavro_auto_dc_verbose=on "
                                         "--ini tavro_auto_dc_verbose_optimizations=on "
                                         "--ini tavro_write_auto_delay_chain_time_file=on --out " + out.string());
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.working_files, std::vector<std::string>{});
    for (const char* dump : {"auto_delay_time", "tavro_auto_dc.out", "tavro_opt_elements_info.out",
                             "tavro_optimization_timing_info_for_opt_element.out"})
        EXPECT_TRUE(fs::is_regular_file(out / dump)) << dump;
}

}  // namespace
