// The physical MAC merge through the host: the six MACs of the "macs" design at the positions of
// the analytic placement, merged for density, split again without it, or switched off, while the
// compile goes on and succeeds.
#include "host_runner.h"
#include "test_support.h"

#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>

namespace {

const std::string kCompile = "--design macs --family 50 --ini debug_msg=on --ini use_physical_mac_merge=on";

// The (MAC, MAC) pairs of the lines matching `pattern`.
std::set<std::pair<std::string, std::string>> pairs_in(const std::string& text, const std::regex& pattern) {
    std::set<std::pair<std::string, std::string>> pairs;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        pairs.emplace((*it)[1], (*it)[2]);
    return pairs;
}

void expect_every_stage_succeeded(const HOST_RUN& run) {
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\nSummary: \d+ step\(s\) succeeded; 0 error)"))) << run.output;
    EXPECT_TRUE(has(run.output, "TAVRO_MAC_MERGE: Physical MAC merging is ON. Normal merge won't run.")) << run.output;
}

TEST(KormundFitPhysicalMacMerge, ForDensityEveryPairFormedIsMergedAndListedInTheReport) {
    const std::string report = "tavro_physical_mac_merge_info.echo";
    const HOST_RUN run = run_kormund_fit(kCompile + " --ini tavro_mac_merge_for_density=on --ini tavro_mac_merge_debug=on", {},
                                         {.inputs = {}, .keep = {report}});
    expect_every_stage_succeeded(run);
    const auto merged = pairs_in(run.output, std::regex(R"(Debug \(TAVRO\): Merging MAC (\d+) and MAC (\d+)\n)"));
    // Analytic placement puts the MACs, which share their drivers, in two DSP columns, four in one
    // and two in the other: each column pairs its MACs by rows, three pairs.
    EXPECT_EQ(merged.size(), 3u) << run.output;
    EXPECT_EQ(count_of(run.output, "Merging MAC "), 3);
    EXPECT_TRUE(has(run.output, "TAVRO_MAC_PHYSICAL_MERGE: Using 3 DSP blocks whereas the total number of DSPs coming in is 6.")) << run.output;
    ASSERT_TRUE(run.kept.count(report)) << run.output;
    const std::string& text = run.kept.at(report);
    EXPECT_EQ(pairs_in(text, std::regex(R"(Distance between MAC (\d+) and MAC (\d+) is)")), merged);
    std::map<std::string, std::string> column;
    const std::regex record(R"(MAC (\d+): [^\n]*\n\tmode: [^\n]*\n\tplaced: [^\n]*\n\tx: (\d+), y: \d+\n)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), record); it != std::sregex_iterator(); ++it) column[(*it)[1]] = (*it)[2];
    EXPECT_EQ(column.size(), 6u) << text;
    for (const auto& [first, second] : merged) EXPECT_EQ(column[first], column[second]) << first << " and " << second << "\n" << text;
}

TEST(KormundFitPhysicalMacMerge, WithoutDensityOrSwitchedOffNothingIsMerged) {
    const struct {
        const char* options;
        const char* line;
    } cases[] = {
        {"", "TAVRO_MAC_PHYSICAL_MERGE: Using 6 DSP blocks whereas the total number of DSPs coming in is 6."},
        {" --ini tavro_force_disable_physical_mac_merge=on", "Debug (TAVRO): Physical DSP merging disabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const HOST_RUN run = run_kormund_fit(kCompile + c.options);
        expect_every_stage_succeeded(run);
        EXPECT_TRUE(has(run.output, c.line)) << run.output;
        EXPECT_FALSE(has(run.output, "Merging MAC ")) << run.output;
    }
}

// On every family the MACs reach the merge with the positions the analytic placement gave them:
// the report lists each MAC at a DSP column and a row of the die.
TEST(KormundFitPhysicalMacMerge, RunsOnEveryFamilyWithTheMacsPositions) {
    const std::string report = "tavro_physical_mac_merge_info.echo";
    const std::regex position(R"(\tx: (-?\d+), y: (-?\d+)\n)");
    for (const int family : {15, 29, 50, 52}) {
        SCOPED_TRACE(family);
        const HOST_RUN run = run_kormund_fit("--design macs --family " + std::to_string(family) +
                                                 " --ini debug_msg=on --ini use_physical_mac_merge=on --ini tavro_mac_merge_debug=on",
                                             {}, {.inputs = {}, .keep = {report}});
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_TRUE(has(run.output, "TAVRO_MAC_MERGE_PHYSICAL: Performing Physical MAC Merging.")) << run.output;
        EXPECT_FALSE(has(run.output, "not built yet")) << run.output;
        ASSERT_TRUE(run.kept.count(report)) << run.output;
        const std::string& text = run.kept.at(report);
        int macs = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), position); it != std::sregex_iterator(); ++it, ++macs) {
            EXPECT_GE(std::stoi((*it)[1]), 0) << it->str();
            EXPECT_GE(std::stoi((*it)[2]), 0) << it->str();
        }
        EXPECT_EQ(macs, 6) << text;
    }
}

}  // namespace
