// Hold repair shown end to end on the hold-skew designs: the failures the compile leaves without
// it, the route-stage and finalize runs that clean them, the pinned connection it cannot repair,
// the dumps of its slack allocation and utilities, and the two cheaper fixes before its
// iterations: delay chains on long-wire drivers of DSP and RAM blocks, and wire-LUTs.
#include "host_runner.h"
#include "host_timing_summary.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string HOLD_SKEW = "--design hold_skew --family 15";
const std::string ROUTE_STAGE_IRSPAR = " --ini tavro_route_irspar=on --ini tavro_fit_route_ending_tdc_rebuild=on";
const std::string FORCE_FINALIZE_IRSPAR = " --ini tavro_force_run_spar_and_parasitics=on";
const std::string DEBUG = " --ini debug_msg=on --ini tavro_spar_debug=on";
const std::string FAST_CORNER = "MIN_fast_900mv_0c";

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
    EXPECT_GE(*fast->worst_hold, -500);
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

// ---- The fallbacks before the hold iterations, with no iteration after them ----------------------

const std::string FALLBACKS_ONLY = " --ini tavro_fit_route_ending_tdc_rebuild=on --ini tavro_spar_num_iter=0";
// Finalize's own IRSPAR run, which the zipi family opens by itself, stays out.
const std::string HOLD_SKEW_DSP = "--design hold_skew_dsp --family 29 --ini tavro_finalize_spar_flow=off" + FALLBACKS_ONLY;

std::vector<std::string> corner_lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream text(output);
    for (std::string line; std::getline(text, line);)
        if (line.starts_with("Timing corner ")) lines.push_back(line);
    return lines;
}

// The text of the first IRSPAR run (debug lines on): the post-route operations run it, and run
// again after physical synthesis.
std::string first_irspar_run(const std::string& output) {
    const std::string marker = "TAVRO_EXPERT::fitter_post_operations()";
    const size_t start = output.find(marker);
    if (start == std::string::npos) return {};
    return output.substr(start, output.find(marker, start + 1) - start);
}

// The number after the first occurrence of `prefix`; none without one.
std::optional<int> number_after(const std::string& text, const std::string& prefix) {
    const size_t at = text.find(prefix);
    if (at == std::string::npos) return std::nullopt;
    return std::stoi(text.substr(at + prefix.size()));
}

TEST(KormundFitHoldSkewDsp, DelayChainsOnTheLongWireDriversMakeUpTheSmallFailuresAndRaiseTheWorst) {
    SCRATCH_DIR scratch;
    const HOST_RUN off = run_kormund_fit(HOLD_SKEW_DSP);
    const HOST_RUN on = run_kormund_fit(HOLD_SKEW_DSP + ROUTE_STAGE_IRSPAR + DEBUG + " --out '" + scratch.path.string() + "'");
    ASSERT_EQ(off.exit_status, 0) << off.output;
    ASSERT_EQ(on.exit_status, 0) << on.output;
    const std::vector<CORNER_LINE> off_corners = summary(off.output), on_corners = summary(on.output);
    const CORNER_LINE* fast_off = corner(off_corners, FAST_CORNER);
    const CORNER_LINE* fast_on = corner(on_corners, FAST_CORNER);
    ASSERT_TRUE(fast_off && fast_on && fast_off->worst_hold && fast_on->worst_hold) << off.output << on.output;
    // One failing connection per driver: two in the level-1 band, one each in the bands of 2 and 4.
    EXPECT_EQ(fast_off->failing_hold, 4);
    EXPECT_EQ(fast_on->failing_hold, 2) << "the level-1 band's capture registers pass";
    EXPECT_EQ(*fast_on->worst_hold, *fast_off->worst_hold + 36) << "the worst failure's driver took level 4";

    const std::string run = first_irspar_run(on.output);
    EXPECT_TRUE(has(run, "Set delay chain to 1 at ")) << run;
    EXPECT_EQ(number_after(run, "Num delay chain applied = "), fast_off->failing_hold) << run;
    // The pass registers only drivers on long wires: each locked driver's tile is one of its sites.
    std::set<std::pair<int, int>> sites;
    static const std::regex site_line(R"((?:Set|Increased) delay chain to .*? at (\d+),(\d+))");
    for (auto it = std::sregex_iterator(run.begin(), run.end(), site_line); it != std::sregex_iterator(); ++it)
        sites.insert({std::stoi((*it)[1].str()), std::stoi((*it)[2].str())});
    std::ifstream placement(scratch.path / "hold_skew_dsp_f29.place");
    ASSERT_TRUE(placement) << "no placement file";
    int drivers = 0;
    for (std::string line; std::getline(placement, line);) {
        std::istringstream row(line);
        std::string id, name, lock;
        int x = 0, y = 0, sub = 0;
        row >> id >> name >> x >> y >> sub >> lock;
        if (!name.ends_with("_zipi")) continue;
        ++drivers;
        EXPECT_EQ(lock, "locked") << line;
        EXPECT_TRUE(sites.count({x, y})) << line;
    }
    EXPECT_EQ(drivers, 4);
}

TEST(KormundFitHoldSkewDsp, WithBothDelayChainOptionsOffTheSummaryIsThatOfACompileWithoutRepair) {
    const HOST_RUN off = run_kormund_fit(HOLD_SKEW_DSP);
    const HOST_RUN unused = run_kormund_fit(HOLD_SKEW_DSP + ROUTE_STAGE_IRSPAR +
                                            " --ini tavro_spar_use_delay_chain_for_hold_ob_dsp=off"
                                            " --ini tavro_spar_use_delay_chain_for_hold_ob_ram=off");
    ASSERT_EQ(off.exit_status, 0) << off.output;
    ASSERT_EQ(unused.exit_status, 0) << unused.output;
    EXPECT_FALSE(corner_lines(off.output).empty()) << off.output;
    EXPECT_EQ(corner_lines(unused.output), corner_lines(off.output));
}

// Wire-LUTs go in front of the failures beyond 300 ps whose setup slack covers them, each counted
// from the per-arc slacks a run without them prints (the worst over the corners analysed).
TEST(KormundFitHoldSkew, WireLutsGoInFrontOfTheLargeFailuresThatSetupCovers) {
    const std::string command = HOLD_SKEW + ROUTE_STAGE_IRSPAR + FALLBACKS_ONLY + DEBUG;
    const HOST_RUN off = run_kormund_fit(command + " --ini tavro_spar_debug_sta_slacks=on");
    const HOST_RUN on = run_kormund_fit(command + " --ini tavro_spar_add_wireluts_for_hold=on");
    ASSERT_EQ(off.exit_status, 0) << off.output;
    ASSERT_EQ(on.exit_status, 0) << on.output;
    EXPECT_FALSE(has(off.output, "Wire-LUT")) << off.output;

    std::map<std::string, std::pair<int, int>> worst;  // destination -> (hold, setup)
    const std::string off_run = first_irspar_run(off.output);
    static const std::regex arc_line(R"(IRSPAR src \S+ dest (\S+) (hold|setup) slack (-?\d+) )");
    for (auto it = std::sregex_iterator(off_run.begin(), off_run.end(), arc_line); it != std::sregex_iterator(); ++it) {
        auto [entry, fresh] = worst.try_emplace((*it)[1].str(), std::pair(INT_MAX, INT_MAX));
        int& slack = (*it)[2].str() == "hold" ? entry->second.first : entry->second.second;
        slack = std::min(slack, std::stoi((*it)[3].str()));
    }
    int expected = 0;
    for (const auto& [destination, slacks] : worst)
        expected += slacks.first < -300 && slacks.second != INT_MAX && int64_t{slacks.first} + slacks.second > 0;
    ASSERT_GT(expected, 0) << off_run;

    const std::string run = first_irspar_run(on.output);
    static const std::regex added(R"(Wire-LUT \S+~WIRELUT added at x=\d+, y = \d+)");
    const auto lines = std::distance(std::sregex_iterator(run.begin(), run.end(), added), std::sregex_iterator());
    EXPECT_EQ(lines, expected) << run;
    EXPECT_EQ(number_after(run, "Num wire-LUTs added = "), expected) << run;

    const std::vector<CORNER_LINE> off_corners = summary(off.output), on_corners = summary(on.output);
    const CORNER_LINE* fast_off = corner(off_corners, FAST_CORNER);
    const CORNER_LINE* fast_on = corner(on_corners, FAST_CORNER);
    ASSERT_TRUE(fast_off && fast_on && fast_off->worst_hold && fast_on->worst_hold) << off.output << on.output;
    EXPECT_GT(*fast_on->worst_hold, *fast_off->worst_hold);
    expect_setup_met(on_corners);
}

}  // namespace
