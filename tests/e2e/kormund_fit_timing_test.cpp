// The timing side of a whole compile: the project's clocks reach the timing analyser and the
// closing summary shows every corner's figures.
#include "host_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_starting_with(const std::string& output, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

TEST(KormundFitTiming, TheClosingSummaryShowsEveryCornerWithFmaxPerClock) {
    // A zipi family, so that the retime and fast-forward stages run too.
    const HOST_RUN run = run_kormund_fit("--design builtin --family 29");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::vector<std::string> corners = lines_starting_with(run.output, "Timing corner ");
    // In the order of the latest analysis: the timing netlist that retiming rebuilt, which finalize
    // keeps.
    const std::vector<std::string> expected_corners = {"2_slow_900mv_100c", "2_slow_900mv_0c", "MIN_fast_900mv_0c"};
    ASSERT_EQ(corners.size(), expected_corners.size()) << run.output;
    // A number for each check the corner analyses: setup and hold in the slow corners, hold only
    // in the fast one.
    static const std::regex corner_line(
        R"(^Timing corner (\S+): worst setup slack (-?\d+ ps|not analysed), worst hold slack (-?\d+ ps), \d+ endpoints failing hold$)");
    for (size_t i = 0; i < corners.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(corners[i], match, corner_line)) << corners[i];
        EXPECT_EQ(match[1].str(), expected_corners[i]);
        EXPECT_EQ(match[2].str() == "not analysed", expected_corners[i].starts_with("MIN_fast")) << corners[i];
    }
    // The built-in design's two clocks, the PLL clock at half the speed of the pin's.
    const std::vector<std::string> fmax = lines_starting_with(run.output, "  Fmax of clock ");
    ASSERT_EQ(fmax.size(), 2 * corners.size()) << run.output;
    static const std::regex fmax_line(R"(^  Fmax of clock (clk_a|clk_b): .*\(period (\d+) ps\)$)");
    std::smatch a, b;
    ASSERT_TRUE(std::regex_match(fmax[0], a, fmax_line)) << fmax[0];
    ASSERT_TRUE(std::regex_match(fmax[1], b, fmax_line)) << fmax[1];
    EXPECT_EQ(a[1].str(), "clk_a");
    EXPECT_EQ(b[1].str(), "clk_b");
    EXPECT_EQ(std::stoi(b[2].str()), 2 * std::stoi(a[2].str()));
    EXPECT_NE(fmax[0].find(" MHz (period"), std::string::npos) << "clk_a clocks register paths: " << fmax[0];
    // The built-in design has no I/O delays.
    EXPECT_EQ(lines_starting_with(run.output, "  I/O paths: none constrained").size(), corners.size()) << run.output;
    // The summary closes the compile: after the last stage's line, before the run's summary.
    EXPECT_LT(run.output.find("Stage write_out_tdb_netlist"), run.output.find("Timing corner "));
    EXPECT_LT(run.output.find("Timing corner "), run.output.find("Summary: "));
}

// The io_delay design's pins carry input and output delays: each corner's line is followed by the
// worst I/O-path slacks, with the hold failure of din[0]'s capture register that the design was
// made with, and the outputs' setup margin.
TEST(KormundFitTiming, TheIoDelayDesignShowsItsIoPathSlacksPerCorner) {
    const HOST_RUN run = run_kormund_fit("--design io_delay --family 29");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::vector<std::string> corners = lines_starting_with(run.output, "Timing corner ");
    const std::vector<std::string> io = lines_starting_with(run.output, "  I/O paths: ");
    ASSERT_EQ(io.size(), corners.size()) << run.output;
    ASSERT_FALSE(io.empty());
    static const std::regex io_line(R"(^  I/O paths: worst setup slack (-?\d+ ps|not analysed), worst hold slack (-?\d+) ps$)");
    for (size_t i = 0; i < io.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(io[i], match, io_line)) << io[i];
        EXPECT_LT(std::stoi(match[2].str()), 0) << io[i];
        EXPECT_EQ(match[1].str() == "not analysed", corners[i].find("MIN_fast") != std::string::npos) << io[i];
        if (match[1].str() != "not analysed") {
            EXPECT_GT(std::stoi(match[1].str()), 0) << io[i];
        }
        // Directly under its corner's line.
        EXPECT_EQ(run.output.find(corners[i] + "\n" + io[i]) != std::string::npos, true) << run.output;
    }
}

// Timing at the pins: a purely combinational netlist has no register path, yet every corner
// gives its longest pin-to-pin delay as the critical path of its unconstrained paths.
TEST(KormundFitTiming, ACombinationalNetlistHasACriticalPathDelayOnEveryCorner) {
    SCRATCH_DIR scratch;
    const std::string design = scratch.write("and2.blif", ".model and2\n.inputs a b\n.outputs y\n.names a b y\n11 1\n.end\n");
    const HOST_RUN run = run_kormund_fit("--design " + design + " --family 29");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::vector<std::string> corners = lines_starting_with(run.output, "Timing corner ");
    const std::vector<std::string> pins = lines_starting_with(run.output, "  Pin paths without I/O delays: ");
    const std::vector<std::string> critical = lines_starting_with(run.output, "  Unconstrained paths: ");
    ASSERT_FALSE(corners.empty()) << run.output;
    ASSERT_EQ(pins.size(), corners.size()) << run.output;
    ASSERT_EQ(critical.size(), corners.size()) << run.output;
    static const std::regex pin_line(
        R"(^  Pin paths without I/O delays: input to register none, register to output none, input to output (\d+) ps$)");
    static const std::regex critical_line(R"(^  Unconstrained paths: critical path delay (\d+) ps, Fmax (\d+\.\d\d) MHz$)");
    for (size_t i = 0; i < corners.size(); ++i) {
        std::smatch pin, delay;
        ASSERT_TRUE(std::regex_match(pins[i], pin, pin_line)) << pins[i];
        ASSERT_TRUE(std::regex_match(critical[i], delay, critical_line)) << critical[i];
        EXPECT_EQ(pin[1].str(), delay[1].str());
        EXPECT_GT(std::stoi(delay[1].str()), 0);
        EXPECT_NE(run.output.find(pins[i] + "\n" + critical[i]), std::string::npos) << run.output;
    }
}

// A loop through two LUTs beside a register's feedback: the loop is cut once with a warning naming
// it, and the clock still has its register paths in every setup corner.
TEST(KormundFitTiming, ALoopThroughTwoLutsIsCutWithAWarningAndTheClockKeepsItsFmax) {
    SCRATCH_DIR scratch;
    const std::string design = scratch.write("loop.blif", ".model loop\n.inputs clk a\n.outputs y\n"
                                                          ".latch d q re clk 2\n.latch a r re clk 2\n"
                                                          ".names q x2 x1\n11 1\n.names x1 r x2\n11 1\n"
                                                          ".names x1 d\n1 1\n.names q y\n1 1\n.end\n");
    const HOST_RUN run = run_kormund_fit("--design " + design + " --family 29");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::vector<std::string> warnings = lines_starting_with(run.output, "Warning (0): Combinational loop of 4 timing nodes (");
    ASSERT_EQ(warnings.size(), 1u) << run.output;
    EXPECT_TRUE(warnings[0].ends_with(": no path through that edge is timed")) << warnings[0];
    for (const char* name : {"x1|", "x2|"}) EXPECT_NE(warnings[0].find(name), std::string::npos) << warnings[0];
    const std::vector<std::string> corners = lines_starting_with(run.output, "Timing corner ");
    const std::vector<std::string> fmax = lines_starting_with(run.output, "  Fmax of clock clk: ");
    ASSERT_EQ(fmax.size(), corners.size()) << run.output;
    for (size_t i = 0; i < fmax.size(); ++i)
        EXPECT_EQ(fmax[i].find("no register paths") != std::string::npos,
                  corners[i].find("worst setup slack not analysed") != std::string::npos)
            << corners[i] << "\n" << fmax[i];
}

// A user script in the host's interpreter sees the clocks the host created from the project.
TEST(KormundFitTiming, TheProjectsClocksAreTheAnalysersThroughTcl) {
    const std::filesystem::path script =
        std::filesystem::temp_directory_path() / ("kormund_fit_clocks_" + std::to_string(::getpid()) + ".tcl");
    std::ofstream(script) << "puts \"clocks: [get_clocks]\"\nreport_clocks -panel_name {Clocks} -stdout\n";
    const HOST_RUN run = run_kormund_fit("--design builtin --stages place --tcl " + script.string());
    std::filesystem::remove(script);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("clocks: clk_a clk_b\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Panel: Clocks\n  Clock Name | Period (ns) | Frequency (MHz) | Source\n  clk_a | "),
              std::string::npos)
        << run.output;
}

TEST(KormundFitTiming, AFailedCompileHasNoTimingSummary) {
    const std::filesystem::path script =
        std::filesystem::temp_directory_path() / ("kormund_fit_timing_" + std::to_string(::getpid()) + ".tcl");
    std::ofstream(script) << "error {the user's script fails}\n";
    const HOST_RUN run = run_kormund_fit("--design builtin --family 29 --tcl " + script.string());
    std::filesystem::remove(script);
    EXPECT_NE(run.exit_status, 0) << run.output;
    EXPECT_TRUE(lines_starting_with(run.output, "Timing corner ").empty()) << run.output;
}

// The built-in design's register on the PLL clock (mac_q) takes data launched by the pin's clock
// at twice its speed: the data launched last before a capture is the one captured, so the hold
// check stands at the shared edge and no corner reports a hold failure there.
TEST(KormundFitTiming, TheBuiltInDesignFailsNoHoldCheck) {
    static const std::regex corner_line(R"(^Timing corner \S+: .*, (\d+) endpoints failing hold$)");
    for (const int family : {15, 29, 52}) {
        SCOPED_TRACE(family);
        const HOST_RUN run = run_kormund_fit("--design builtin --family " + std::to_string(family));
        ASSERT_EQ(run.exit_status, 0) << run.output;
        const std::vector<std::string> corners = lines_starting_with(run.output, "Timing corner ");
        ASSERT_FALSE(corners.empty()) << run.output;
        for (const std::string& line : corners) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, corner_line)) << line;
            EXPECT_EQ(match[1].str(), "0") << line;
        }
    }
}

}  // namespace
