// The built-in design "rudi_pr" through the host: a preserved top with preserved child A asking
// for blackboxing and recompiled child B. The host pre-compiles the preserved partitions, the
// compile blackboxes child A with fewer atoms, fits the reduced design and restores it legally;
// switched off, the same compile runs without blackboxing.
#include "host_runner.h"
#include "test_support.h"

#include <algorithm>
#include <regex>
#include <string>

namespace {

const std::string RUDI_PR = "--design rudi_pr --family 50";
const std::regex BLACKBOXED(R"(Blackboxed partition ([^:\n]+): ([0-9]+) atoms, ([0-9]+) after the reduction)");

// How many atoms a netlist dump holds.
int dumped_atoms(const std::string& json) { return count_of(json, "\"id\" :"); }

bool left_file(const HOST_RUN& run, const std::string& name) {
    return std::find(run.working_files.begin(), run.working_files.end(), name) != run.working_files.end();
}

TEST(KormundFitRudi, BlackboxesChildAWithFewerAtomsAndRestoresLegally) {
    const HOST_RUN run = run_kormund_fit(RUDI_PR + " --ini debug_msg=on");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    std::smatch line;
    ASSERT_TRUE(std::regex_search(run.output, line, BLACKBOXED)) << run.output;
    EXPECT_EQ(line[1].str(), "child_a");
    EXPECT_LT(std::stoul(line[3].str()), std::stoul(line[2].str())) << line.str();
    EXPECT_GT(std::stoul(line[3].str()), 0u) << line.str();
    EXPECT_EQ(count_of(run.output, "Blackboxed partition "), 1) << run.output;
    // The debug lines of the road: child A's keep set expanded, child B's routing pushed back
    // after the fit, the restored design legal.
    for (const char* line : {"RUDI: expand_hierarchical added [0-9]+ nodes for partition child_a\n",
                             "Push routing to partition child_b\n", "RUDI post restore legality is passing\n"}) {
        EXPECT_TRUE(std::regex_search(run.output, std::regex(line))) << line << run.output;
    }
}

TEST(KormundFitRudi, SwitchedOffTheSameCompileRunsWithoutBlackboxing) {
    const HOST_RUN run = run_kormund_fit(RUDI_PR + " --ini khd_disable_rudi=on");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_FALSE(has(run.output, "Blackboxed partition")) << run.output;
}

TEST(KormundFitRudi, DebugLeavesTheInitialDumpsAndPrintsTheKeepStatistics) {
    const HOST_RUN run = run_kormund_fit(RUDI_PR + " --ini khd_rudi_debug=on --ini debug_msg=on");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(left_file(run, "rudi-netlist-000-initial.dump")) << run.output;
    EXPECT_TRUE(left_file(run, "rudi-routing-000-initial.rt")) << run.output;
    EXPECT_TRUE(has(run.output, "RUDI stats @ ")) << run.output;
}

// hold_skew_pinned's partition "pinned" is read-only but no earlier compile placed it: blackboxing,
// allowed for any preserved partition, has no result to keep and stops the compile with an error.
TEST(KormundFitRudi, APartitionNoEarlierCompilePlacedIsAnErrorInsteadOfABlackbox) {
    const HOST_RUN run = run_kormund_fit("--design hold_skew_pinned --family 50 --ini khd_enable_rudi=on "
                                         "--ini tavro_rudi_support_any_preserved=on --ini khd_rudi_allow_recompile_top=on");
    EXPECT_NE(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "Error (0): Dudo Roriredazazo cannot blackbox partition pinned: no earlier compile placed "
                                "and routed it, so there is no result to keep\n"))
        << run.output;
    EXPECT_TRUE(has(run.output, "rudi_initialize failed; 1 error(s)")) << run.output;
    EXPECT_FALSE(has(run.output, "Blackboxed partition")) << run.output;
}

// check_and_report runs inside the reporting scope: its netlist dumps hold every atom of the full
// design, the dump before the fit only those of the reduced one.
TEST(KormundFitRudi, ReportsInsideTheReportingScopeSeeTheFullDesign) {
    const HOST_RUN run = run_kormund_fit(RUDI_PR + " --ini debug_dump_netlist_to_json=on", {}, {{}, {"*.json"}});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    std::smatch design;
    ASSERT_TRUE(std::regex_search(run.output, design, std::regex("Design: [^,]+, family 50: ([0-9]+) atoms"))) << run.output;
    const int atoms = std::stoi(design[1].str());
    for (const char* name : {"rudi_pr_f50.before_fitter_post_check.json", "rudi_pr_f50.post_fit_netlist.json"}) {
        ASSERT_EQ(run.kept.count(name), 1u) << name;
        EXPECT_EQ(dumped_atoms(run.kept.at(name)), atoms) << name;
        EXPECT_TRUE(has(run.kept.at(name), "child_a|a_ring[0]")) << name;
    }
    ASSERT_EQ(run.kept.count("rudi_pr_f50.pre_fit_netlist.json"), 1u);
    EXPECT_LT(dumped_atoms(run.kept.at("rudi_pr_f50.pre_fit_netlist.json")), atoms);
}

}  // namespace
