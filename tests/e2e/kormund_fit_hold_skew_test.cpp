// Hold repair shown end to end on the hold-skew designs: the failures the compile leaves without
// it, the route-stage and finalize runs that clean them, the pinned connection it cannot repair,
// and the dumps of its slack allocation and utilities.
#include "host_runner.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string HOLD_SKEW = "--design hold_skew --family 15";
const std::string ROUTE_STAGE_IRSPAR = " --ini tavro_route_irspar=on --ini tavro_fit_route_ending_tdc_rebuild=on";
const std::string FORCE_FINALIZE_IRSPAR = " --ini tavro_force_run_spar_and_parasitics=on";
const std::string DEBUG = " --ini debug_msg=on --ini tavro_spar_debug=on";
const std::string FAST_CORNER = "MIN_fast_900mv_0c";

// One line of the closing summary; a slack not analysed or without paths is empty.
struct CORNER_LINE {
    std::string name;
    std::optional<int> worst_setup;
    std::optional<int> worst_hold;
    int failing_hold = 0;
};

std::optional<int> slack_of(const std::string& text) {
    if (text.ends_with(" ps")) return std::stoi(text);
    return std::nullopt;
}

std::vector<CORNER_LINE> summary(const std::string& output) {
    static const std::regex line(
        R"(Timing corner (\S+): worst setup slack (.+?), worst hold slack (.+?), (\d+) endpoints failing hold)");
    std::vector<CORNER_LINE> corners;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        corners.push_back({(*it)[1].str(), slack_of((*it)[2].str()), slack_of((*it)[3].str()), std::stoi((*it)[4].str())});
    return corners;
}

const CORNER_LINE* corner(const std::vector<CORNER_LINE>& corners, const std::string& name) {
    for (const CORNER_LINE& c : corners)
        if (c.name == name) return &c;
    return nullptr;
}

void expect_setup_met(const std::vector<CORNER_LINE>& corners) {
    for (const CORNER_LINE& c : corners)
        if (c.worst_setup) {
            EXPECT_GE(*c.worst_setup, 0) << c.name;
        }
}

void expect_hold_clean(const std::string& output) {
    const std::vector<CORNER_LINE> corners = summary(output);
    ASSERT_FALSE(corners.empty()) << output;
    for (const CORNER_LINE& c : corners) {
        EXPECT_EQ(c.failing_hold, 0) << c.name;
        if (c.worst_hold) {
            EXPECT_GE(*c.worst_hold, 0) << c.name;
        }
    }
    expect_setup_met(corners);
}

// The text after the last occurrence of `marker` (empty when there is none).
std::string after_last(const std::string& text, const std::string& marker) {
    const size_t at = text.rfind(marker);
    return at == std::string::npos ? std::string() : text.substr(at);
}

TEST(KormundFitHoldSkew, WithoutRepairTheFastCornerFailsHoldAtTheSkewedCaptureRegisters) {
    const HOST_RUN run = run_kormund_fit(HOLD_SKEW);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::vector<CORNER_LINE> corners = summary(run.output);
    const CORNER_LINE* fast = corner(corners, FAST_CORNER);
    ASSERT_NE(fast, nullptr) << run.output;
    EXPECT_GE(fast->failing_hold, 8);
    EXPECT_LE(fast->failing_hold, 20);
    ASSERT_TRUE(fast->worst_hold);
    EXPECT_GE(*fast->worst_hold, -400);
    EXPECT_LE(*fast->worst_hold, -50);
    expect_setup_met(corners);
}

// The repair analyses every corner the summary reports: the slow-cold one, which fails hold a
// little more than the slow-hot one, ends clean as well.
TEST(KormundFitHoldSkew, RouteStageRepairMakesEveryCornerHoldClean) {
    const HOST_RUN run = run_kormund_fit(HOLD_SKEW + ROUTE_STAGE_IRSPAR + DEBUG);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(summary(run.output).size(), 3u) << run.output;
    expect_hold_clean(run.output);
    EXPECT_TRUE(has(run.output, "IRSPAR hold clean! Ending iteration")) << run.output;
}

TEST(KormundFitHoldSkew, FinalizeRepairUnderTheForceOptionMakesHoldClean) {
    const HOST_RUN run = run_kormund_fit(HOLD_SKEW + FORCE_FINALIZE_IRSPAR);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    expect_hold_clean(run.output);
}

TEST(KormundFitHoldSkew, AfterTheRouteStageRepairFinalizeFindsHoldClean) {
    const HOST_RUN run = run_kormund_fit(HOLD_SKEW + ROUTE_STAGE_IRSPAR + FORCE_FINALIZE_IRSPAR + DEBUG);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::string finalize_run = after_last(run.output, "IRSPAR iteration 0");
    ASSERT_FALSE(finalize_run.empty()) << run.output;
    EXPECT_TRUE(has(finalize_run, "IRSPAR hold clean! Ending iteration")) << finalize_run;
    EXPECT_FALSE(has(finalize_run, "VCM implement result")) << finalize_run;
    expect_hold_clean(run.output);
}

TEST(KormundFitHoldSkew, OnTheZipiFamilyBothRepairsMakeHoldClean) {
    struct CASE {
        const char* what;
        std::string options;
        bool finalize_run;  // finalize's own run shows its line
    };
    const CASE cases[] = {
        {"route stage", ROUTE_STAGE_IRSPAR, false},
        {"finalize's own gate", " --ini fit_finalize_runs_parasitics_hold_fixing=off --ini debug_msg=on", true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const HOST_RUN run = run_kormund_fit("--design hold_skew --family 29" + c.options);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        expect_hold_clean(run.output);
        if (c.finalize_run) {
            EXPECT_TRUE(has(run.output, "IRSPAR iteration 0")) << run.output;
        }
    }
}

TEST(KormundFitHoldSkew, ThePinnedConnectionIsReportedAndLeftFailing) {
    SCRATCH_DIR scratch;
    const HOST_RUN run = run_kormund_fit("--design hold_skew_pinned --family 15" + ROUTE_STAGE_IRSPAR + " --out '" +
                                         scratch.path.string() + "' --ini tavro_finalize_create_sta_reports=on");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // Every corner fails at the pinned capture register only.
    const std::vector<CORNER_LINE> corners = summary(run.output);
    ASSERT_NE(corner(corners, FAST_CORNER), nullptr) << run.output;
    for (const CORNER_LINE& line : corners) EXPECT_EQ(line.failing_hold, 1) << line.name;
    EXPECT_TRUE(has(run.output, "During hold fix-up, 1 non-routable connections are found and ignored.")) << run.output;

    std::string report;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path)) {
        if (!entry.path().filename().string().ends_with(".fit.rpt")) continue;
        std::ifstream file(entry.path());
        report.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // The table's rows are the lines indented below its title line.
    const std::string title = "table Top Non-Routable Failing Hold Connections\n";
    const size_t at = report.find(title);
    ASSERT_NE(at, std::string::npos) << report;
    const size_t title_indent = report.rfind('\n', at) == std::string::npos ? at : at - report.rfind('\n', at) - 1;
    std::istringstream below(report.substr(at + title.size()));
    std::vector<std::string> rows;
    for (std::string line; std::getline(below, line);) {
        if (line.find_first_not_of(' ') <= title_indent) break;
        rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 2u) << report;  // the header and one connection
    EXPECT_TRUE(has(rows[1], "pinned_capture")) << rows[1];
}

TEST(KormundFitHoldSkew, SlackAllocationAndUtilitiesLeaveTheirDumps) {
    HOST_RUN_FILES files;
    files.keep = {"*.graphml"};
    const HOST_RUN run =
        run_kormund_fit(HOLD_SKEW + ROUTE_STAGE_IRSPAR +
                            " --ini tavro_spar_slalloc_dump_connected_component=on --ini debug_msg=on --ini tavro_spar_debug_slalloc=on"
                            " --ini tavro_dump_slack_histogram=on --ini tavro_dump_tlp_slacks=on",
                        {}, files);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "Processing component ")) << run.output;
    // Components of one arc are not dumped; every component file left must be well-formed.
    for (const auto& [name, text] : run.kept) {
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(it\d+_comp\d+\.graphml)"))) << name;
        std::istringstream in(text);
        boost::property_tree::ptree tree;
        EXPECT_NO_THROW(boost::property_tree::read_xml(in, tree)) << name;
    }
    for (const char* file : {"Irspar_setup_slack_histogram_before.txt", "Irspar_setup_slack_histogram_after.txt",
                             "irspar_preroute_slacks_by_tlp.csv", "irspar_preroute_wns_by_clock_domain.csv"})
        EXPECT_NE(std::find(run.working_files.begin(), run.working_files.end(), file), run.working_files.end()) << file;
}

}  // namespace
