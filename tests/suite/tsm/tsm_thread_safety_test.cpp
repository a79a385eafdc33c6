// Many oneTBB workers read slacks, delays and look-ups of one analysis at once while nothing
// writes; every answer equals the one a single thread gets (run under ThreadSanitizer by
// scripts/test --tsan). The analysis itself on many workers gives the slacks of one.
#include "tsm_fixture.h"

#include "parallel_hand_off.h"
#include "project/project_design_generator.h"

#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <climits>
#include <tuple>

namespace {

using SLACKS = std::map<std::pair<std::string, bool>, int>;

SLACKS edge_slacks(const STA_SLACK_CALCULATOR& calculator, const TDB_EDGE* edge) {
    TSM_WORST_SLACKS visitor;
    calculator.iterate_over_edge_slacks(visitor, edge, false);
    return visitor.worst;
}

SLACKS node_slacks(const STA_SLACK_CALCULATOR& calculator, const TDB_NODE* node) {
    TSM_WORST_SLACKS visitor;
    calculator.iterate_over_node_slacks(visitor, node, false, true);
    return visitor.worst;
}

// A generated design of 3,000 atoms with its clock constraints, the design of the timing libraries.
std::unique_ptr<PROJECT_DESIGN> timed_generated_design() {
    PROJECT_GENERATOR_OPTIONS options;
    options.atoms = 3000;
    std::unique_ptr<PROJECT_DESIGN> design = project_generate_design(options);
    std::vector<STA_CLOCK_CONSTRAINT> clocks;
    for (const PROJECT_CLOCK& c : design->clocks) clocks.push_back({c.name, c.driver_id, c.period_ps});
    EXPECT_TRUE(sta_set_clock_constraints(clocks));
    TSM_DESIGN::set(design->netlist.get(), nullptr);
    return design;
}

// Builds the timing netlist and annotates it in every corner.
void annotate_every_corner() {
    PTI_DELAY_ANNOTATOR annotator(nullptr, true);
    for (const TDB_TIMING_MODEL& model : TDB_TIMING_MODEL::get_list_of_timing_models(0))
        annotator.start(INVOKE_MODE_POST_FIT, false, model, false);
}

// The analysis (and everything else that writes) runs on this thread alone, before the first
// worker starts; the workers then only read.
TEST(TsmThreadSafety, ManyWorkersReadSlacksWhileNothingWrites) {
    tbb::task_arena one_thread(1);
    const std::unique_ptr<PROJECT_DESIGN> design = timed_generated_design();
    one_thread.execute([] {
        annotate_every_corner();
        sta_full_update_timing_with_threads(1);
    });
    ASSERT_NE(sta_get_db_mgr()->get_results(), nullptr);
    const TDB_NETLIST& netlist = *TDB_MANAGER::get()->get_tdb_netlist();
    const auto calculator = sta_get_db_mgr()->get_timer_engine()->create_slack_calculator();
    const auto edge_count = static_cast<size_t>(netlist.get_edge_count());

    std::vector<SLACKS> expected(edge_count), expected_sink(edge_count);
    size_t constrained = 0;
    for (size_t id = 0; id < edge_count; ++id) {
        const TDB_EDGE* edge = netlist.get_edge(static_cast<int32_t>(id));
        if (edge == nullptr) continue;
        expected[id] = edge_slacks(*calculator, edge);
        expected_sink[id] = node_slacks(*calculator, edge->get_dst_node());
        constrained += expected[id].empty() ? 0 : 1;
    }
    ASSERT_GT(constrained, edge_count / 4);

    std::atomic<size_t> mismatches{0};
    par::parallel_for(size_t(0), edge_count, [&](size_t id) {
        const TDB_EDGE* edge = netlist.get_edge(static_cast<int32_t>(id));
        if (edge == nullptr) return;
        bool same = edge_slacks(*calculator, edge) == expected[id];
        same = same && node_slacks(*calculator, edge->get_dst_node()) == expected_sink[id];
        same = same && edge->get_delay(TDB_MAX, TDB_RISE_OR_FALL, nullptr) >= edge->get_delay(TDB_MIN, TDB_RISE_OR_FALL, nullptr);
        if (edge->get_iterm()) same = same && netlist.get_ic_edge_to_iterm(edge->get_iterm()) == edge;
        if (!same) ++mismatches;
    });
    EXPECT_EQ(mismatches.load(), 0u);

    TDB_MANAGER::get()->delete_tdb_netlist();
    TSM_DESIGN::clear();
}

// The analysis runs as jobs that whichever worker is free takes, in any order: on every thread
// count each edge and node keeps the slacks of a one-thread analysis in every corner, and every
// edge of the netlist gets its worst slack written again.
TEST(TsmParallelAnalysis, EveryThreadCountGivesTheSlacksOfOneThread) {
    const std::unique_ptr<PROJECT_DESIGN> design = timed_generated_design();
    annotate_every_corner();
    TDB_NETLIST& netlist = *TDB_MANAGER::get()->get_tdb_netlist();
    const auto slacks_of_every_edge = [&] {
        const auto calculator = sta_get_db_mgr()->get_timer_engine()->create_slack_calculator();
        std::vector<std::tuple<SLACKS, SLACKS, int32_t>> slacks;
        for (int32_t id = 0; id < netlist.get_edge_count(); ++id)
            if (const TDB_EDGE* edge = netlist.get_edge(id))
                slacks.emplace_back(edge_slacks(*calculator, edge), node_slacks(*calculator, edge->get_dst_node()),
                                    edge->get_slack());
        return slacks;
    };
    ASSERT_TRUE(sta_full_update_timing_with_threads(1));
    const auto one_thread = slacks_of_every_edge();
    const std::vector<std::string> one_thread_summary = sta_summary_lines();
    for (const int threads : {2, 3, 0}) {
        // A slack no analysis writes, so that an edge the analysis leaves out shows.
        for (int32_t id = 0; id < netlist.get_edge_count(); ++id)
            if (TDB_EDGE* edge = netlist.get_edge(id)) edge->set_slack(INT_MIN);
        ASSERT_TRUE(sta_full_update_timing_with_threads(threads));
        EXPECT_TRUE(slacks_of_every_edge() == one_thread) << threads << " threads";
        EXPECT_EQ(sta_summary_lines(), one_thread_summary) << threads << " threads";
    }
    TDB_MANAGER::get()->delete_tdb_netlist();
    TSM_DESIGN::clear();
}

}  // namespace
