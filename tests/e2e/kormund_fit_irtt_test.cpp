// The IRTT timing tamer in whole compiles: started in the route stage or after retiming, it runs
// between its constructor's and destructor's texts, writes the pre-route CSV pairs it is asked
// for, chooses connections by criticality before its convergence section, and reads back its own
// slack dump as external slacks.
#include "host_runner.h"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

const std::string kBase = "--design builtin --ini debug_msg=on";
const std::string kRouteStage = " --ini tavro_route_irtt=on --ini tavro_fit_route_ending_tdc_rebuild=on";
const std::string kDumps = " --ini tavro_dump_tlp_slacks=on";

bool wrote(const HOST_RUN& run, const std::string& name) {
    for (const std::string& file : run.working_files)
        if (file == name) return true;
    return false;
}

TEST(KormundFitIrtt, RunsBetweenItsConstructorAndDestructorAndWritesThePrerouteCsvFiles) {
    for (const std::string& start : {kRouteStage, std::string(" --ini tavro_post_retime_irtt=on")}) {
        SCOPED_TRACE(start);
        const HOST_RUN run = run_kormund_fit(kBase + " --family 29" + start + kDumps);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        const size_t constructed = run.output.find("IRTT constructor called");
        const size_t convergence = run.output.find("The best routing convergence occurred at convergence number");
        const size_t destroyed = run.output.find("IRTT destructor called");
        ASSERT_NE(constructed, std::string::npos) << run.output;
        EXPECT_LT(constructed, convergence);
        EXPECT_LT(convergence, destroyed);
        EXPECT_NE(destroyed, std::string::npos);
        for (const char* stage : {"preroute_noracad", "preroute_racad"})
            for (const char* kind : {"_slacks_by_tlp.csv", "_wns_by_clock_domain.csv"})
                EXPECT_TRUE(wrote(run, std::string("irtt_") + stage + kind)) << stage << kind;
    }
}

// The route stage and the post-route fix-up iteration each run IRTT: the second run's dumps go
// beside the first's, numbered, so the first run's re-routed connections are still on file.
TEST(KormundFitIrtt, ASecondRunOfTheCompileKeepsTheFirstRunsDumps) {
    const HOST_RUN_FILES keep = {{}, {"irtt_routing_info.txt", "irtt_routing_info_2.txt"}};
    const HOST_RUN run = run_kormund_fit("--design setup_detour --family 52" + kRouteStage + kDumps +
                                             " --ini tavro_irtt_print_routing_info=on",
                                         {}, keep);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    ASSERT_TRUE(run.kept.count("irtt_routing_info.txt") && run.kept.count("irtt_routing_info_2.txt"));
    EXPECT_TRUE(has(run.kept.at("irtt_routing_info.txt"), "\tIteration 0 : Slack : ")) << "the first run re-routed";
    for (const char* stage : {"preroute_noracad", "preroute_racad", "postroute_oldracad", "postroute_noracad"}) {
        EXPECT_TRUE(wrote(run, std::string("irtt_") + stage + "_slacks_by_tlp.csv")) << stage;
        EXPECT_TRUE(wrote(run, std::string("irtt_") + stage + "_slacks_by_tlp_2.csv")) << stage;
    }
}

// A run that begins from the timing an earlier run of the compile began from, and left as it
// found it, would do the same again: it ends at once. On family 29 the route stage's run finds no
// better routing, so the post-route fix-up's run begins where it began.
TEST(KormundFitIrtt, ARunThatWouldRepeatAnUnchangedRunEndsAtOnce) {
    const HOST_RUN run = run_kormund_fit(kBase + " --family 29" + kRouteStage);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(count_of(run.output, "IRTT constructor called"), 2);
    EXPECT_EQ(count_of(run.output, "The best routing convergence occurred at convergence number 0"), 1);
    EXPECT_TRUE(has(run.output, "IRTT begins from the timing that an earlier run of this compile began from and left "
                                "unchanged. Hence early exiting!"));
}

TEST(KormundFitIrtt, RouteStageSwitchAloneRunsWhereTheRouteEndingStepDoes) {
    struct CASE {
        const char* family;
        bool runs;  // the route-ending step is on by default only for zipi families
    };
    for (const CASE& c : {CASE{"29", true}, CASE{"52", false}}) {
        SCOPED_TRACE(c.family);
        const HOST_RUN run = run_kormund_fit(kBase + " --family " + c.family + " --ini tavro_route_irtt=on");
        ASSERT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(has(run.output, "IRTT constructor called"), c.runs);
        EXPECT_EQ(has(run.output, "IRTT destructor called"), c.runs);
    }
}

// The lines "clock_domain = [a, b], Number of iterms with criticality >= [c] = n" as (a, b, n).
std::vector<std::tuple<int, int, int>> chosen_per_domain(const std::string& output) {
    static const std::regex line(R"(clock_domain = \[(-?\d+), (-?\d+)\], Number of iterms with criticality >= \[[0-9.]+\] = (\d+))");
    std::vector<std::tuple<int, int, int>> found;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
        found.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]));
    return found;
}

// The id the external clock-domain reader gives a clock name; -1 when not printed.
int clock_id(const std::string& output, const std::string& name) {
    const std::string text = "old_clk_name_to_clk_id_map[" + name + "] = ";
    const size_t at = output.find(text);
    return at == std::string::npos ? -1 : std::stoi(output.substr(at + text.size()));
}

const std::string kSelection = kBase + " --family 29" + kRouteStage + " --ini tavro_irtt_debug_level=1";

TEST(KormundFitIrtt, ChoosesConnectionsByCriticalityBeforeTheConvergenceSection) {
    const HOST_RUN run = run_kormund_fit(kSelection);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // The route-ending step runs after routing and again after the post-route fix-ups: once per
    // timing tamer that chooses, the threshold comes before its convergence section. A run that
    // begins from the timing an earlier run began from and left unchanged exits early instead.
    const std::string threshold = "Criticality above which all connections will be rerouted : ";
    const std::string convergence = "iteration = 1, before reroute";
    size_t choosing = 0;
    for (size_t run_start = run.output.find("IRTT constructor called"); run_start != std::string::npos;) {
        const size_t run_end = run.output.find("IRTT destructor called", run_start);
        const std::string one_run = run.output.substr(run_start, run_end - run_start);
        run_start = run.output.find("IRTT constructor called", run_end);
        if (has(one_run, "left unchanged. Hence early exiting!")) continue;
        ++choosing;
        ASSERT_GE(count_of(one_run, threshold), 1) << one_run;
        EXPECT_LT(one_run.find(threshold), one_run.find(convergence));
    }
    ASSERT_GE(choosing, 1u) << run.output;

    // The clock ids of the design, as the external slack reader names them.
    const HOST_RUN named = run_kormund_fit(kSelection + " --ini tavro_irtt_use_psyracad_slacks=on");
    ASSERT_EQ(named.exit_status, 0) << named.output;
    const int clk_a = clock_id(named.output, "clk_a");
    ASSERT_NE(clk_a, -1) << named.output;
    bool clk_a_domain = false;
    for (const auto& [launch, latch, chosen] : chosen_per_domain(run.output))
        if (launch == clk_a && latch == clk_a) clk_a_domain = chosen >= 1;
    EXPECT_TRUE(clk_a_domain) << run.output;
}

TEST(KormundFitIrtt, ReadsItsOwnSlackDumpBackAsExternalSlacks) {
    const std::string dump = "irtt_preroute_noracad_slacks_by_tlp.csv";
    const HOST_RUN first = run_kormund_fit(kSelection + kDumps, {}, {.inputs = {}, .keep = {dump}});
    ASSERT_EQ(first.exit_status, 0) << first.output;
    ASSERT_TRUE(first.kept.count(dump)) << first.output;
    const std::string& csv = first.kept.at(dump);
    const int rows = count_of(csv, "\n") - 1;  // below the header
    ASSERT_GT(rows, 0);

    // The dump with a garbage line inside, and one clock domain by name.
    SCRATCH_DIR inputs;
    const size_t second_line = csv.find('\n', csv.find('\n') + 1) + 1;
    inputs.write("psyracad_tlp_slacks.csv", csv.substr(0, second_line) + "garbage,\x01line\n" + csv.substr(second_line));
    inputs.write("psyracad_clock_domain_data.csv",
                 "launch_clock_id,latch_clock_id,launch_clock_name,latch_clock_name,wns\n0,0,clk_a,clk_a,-100\n");
    const HOST_RUN second =
        run_kormund_fit(kSelection + " --ini tavro_irtt_use_psyracad_slacks=on", {}, {.inputs = inputs.path, .keep = {}});
    ASSERT_EQ(second.exit_status, 0) << second.output;
    EXPECT_TRUE(has(second.output, "Loaded " + std::to_string(rows) + " rows from psyracad_tlp_slacks.csv."))
        << second.output;
    EXPECT_TRUE(has(second.output, "IRTT: psyracad_tlp_slacks.csv line 3 skipped: "));
    EXPECT_TRUE(has(second.output, "IRTT: 1 rows of psyracad_tlp_slacks.csv skipped"));
    EXPECT_TRUE(has(second.output, "Loaded 1 rows from psyracad_clock_domain_data.csv."));

    // One required time per candidate with a slack ratio, of the candidates' domains.
    static const std::regex required(R"(required_time_per_domain\[(-?\d+), (-?\d+)\] = \S+\n)");
    const int lines = count_of(second.output, "required_time_per_domain[");
    int candidates = 0;
    static const std::regex total(R"(total number of iterms in the vector = (\d+))");
    for (std::sregex_iterator it(second.output.begin(), second.output.end(), total), end; it != end; ++it)
        candidates += std::stoi((*it)[1]);
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, candidates);
    EXPECT_EQ(std::distance(std::sregex_iterator(second.output.begin(), second.output.end(), required),
                            std::sregex_iterator()),
              lines);
}

}  // namespace
