// The host reads every kind of design input and refuses bad input with exit status 2.
#include "host_runner.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;

// Only initialisation runs: these cases are about reading the project.
HOST_RUN run_host(const std::string& arguments) { return run_kormund_fit(arguments + " --stages initialize_fitter"); }

struct DESIGN_CASE {
    // The family is kept as text because it is compared with what the regex captures from the
    // output, not with a number.
    std::string arguments;
    std::string family;
};

TEST(KormundFitProject, LoadsEachDesignInputAndPrintsItsSize) {
    const std::string benchmarks = std::string(KORMUND_SOURCE_DIR) + "/../shared/benchmarks/";
    // Cases without a family option expect 52, the default, whichever kind of design they load.
    const DESIGN_CASE cases[] = {
        {"--design builtin --family 15", "15"}, {"--design builtin --family 29", "29"},
        {"--design builtin --family 50", "50"}, {"--design builtin", "52"},
        {"--design random:2000", "52"},         {"--design " + benchmarks + "dk14.blif", "52"},
        {"--design " + benchmarks + "bbara.blif --family 29", "29"},
    };
    // Both counts must start with a digit from 1 to 9, so a design read as 0 atoms or 0 nets does
    // not match.
    const std::regex summary(R"(Design: \S+, family ([0-9]+): ([1-9][0-9]*) atoms, ([1-9][0-9]*) nets)");
    for (const DESIGN_CASE& c : cases) {
        const HOST_RUN run = run_host(c.arguments);
        EXPECT_EQ(run.exit_status, 0) << c.arguments << "\n" << run.output;
        std::smatch match;
        // The capture is read on the next line, so a missing summary must end the test here.
        ASSERT_TRUE(std::regex_search(run.output, match, summary)) << c.arguments << "\n" << run.output;
        EXPECT_EQ(match[1].str(), c.family) << c.arguments;
    }
}

TEST(KormundFitProject, BadDesignInputExitsWithStatusTwoAndNamesTheProblem) {
    // The process id keeps test processes running at the same time from sharing the file.
    const fs::path bad = fs::temp_directory_path() / ("bad_" + std::to_string(::getpid()) + ".blif");
    // The netlist is bad because b feeds the LUT but is neither an input nor driven by anything.
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // host reads it.
    std::ofstream(bad) << ".model top\n.inputs a\n.outputs y\n.names a b y\n11 1\n.end\n";
    struct CASE {
        std::string arguments;
        std::string expected_text;
    };
    const CASE cases[] = {
        {"--design " + bad.string(), bad.string() + ":"},
        {"--design nosuch_design", "nosuch_design"},
        {"--design builtin --family 7", "family 7"},
    };
    for (const CASE& c : cases) {
        // The checks in this loop are EXPECTs, so a failing case neither hides the later ones nor
        // skips the removal of the file.
        const HOST_RUN run = run_host(c.arguments);
        EXPECT_EQ(run.exit_status, 2) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.expected_text), std::string::npos) << c.arguments << "\n" << run.output;
    }
    fs::remove(bad);
}

}  // namespace
