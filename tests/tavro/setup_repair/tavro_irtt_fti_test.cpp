// The timing tamer's FTI run on a small timed design: the edge reset, the slack-ratio annotation,
// the guardband parameters and flow options it hands over, the figure of merit it returns, the
// skip path, and the netlist registration held for exactly the run.
#include "../../suite/tsm_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "setup_repair/tavro_irtt_fti.h"
#include "stand_in/stand_in_journal.h"
#include "test_support.h"
#include "tsm/tsm_fti.h"

#include <climits>
#include <cmath>
#include <limits>

namespace {

using LIFETIME = FTI_NETLIST_INTERNAL::FTI_NETLIST_LIFETIME_MANAGER_BASE;
// Stands for "no ratio for this edge". NaN compares unequal even to itself, so the tests detect it
// with std::isnan and never with ==.
constexpr float NAN_RATIO = std::numeric_limits<float>::quiet_NaN();

// Builds one small timed design per test and offers two helpers: one puts recognisable stale
// values on the edges, the other supplies the analysis options whose effects the tests look for.
class TavroIrttFti : public TSM_FIXTURE {
protected:
    void SetUp() override {
        TSM_FIXTURE::SetUp();
        skewed_pair();
        // Comes after the design is built, so that journal entries made during the build cannot
        // mix with those of the run under test.
        journal_clear();
    }
    // Every live edge carries a slack and ratio that the run must replace.
    static void scribble_on_edges() {
        // The edge count bounds the ids, but an id in that range can have no edge, for instance
        // after delete_edge, hence the null check.
        for (int32_t id = 0; id < tdb().get_edge_count(); ++id)
            if (TDB_EDGE* edge = tdb().get_edge(id)) {
                // Both values differ from the reset state, INT_MAX and 1.0, so an edge the run
                // failed to reset still shows 5 or 0.25.
                edge->set_slack(5);
                edge->set_slack_ratio(0.25f);
            }
    }
    // The guardband of 7 must reappear as "set_guardband 7" in the journal. racad_guardband stays
    // true throughout, yet the flow's RACAD mode is expected to follow the separate bool argument
    // of irtt_build_fti_flow_options.
    static TDC_TIMING_ANALYSIS_OPTIONS analysis_options() {
        TDC_TIMING_ANALYSIS_OPTIONS options;
        options.full_analysis = true;
        options.racad_guardband = true;
        options.guardband_ps = 7;
        return options;
    }
};

// Runs the flow directly to obtain the expected ratios and figure of merit, then runs the tamer's
// wrapper with the same options and compares what it left on the edges and returned.
TEST_F(TavroIrttFti, WritesFtisRatiosOverResetEdgesAndReturnsItsFigureOfMerit) {
    const FTI_SYS::FLOW_RESULT expected =
        FTI_SYS::run_flow(irtt_build_fti_flow_options(analysis_options(), false, nullptr));
    // An empty slack vector would mean a skipped analysis, and INT64_MIN no figure of merit.
    // Either would leave the comparisons below checking defaults instead of results.
    ASSERT_FALSE(expected.m_raw_slack_vec.empty());
    ASSERT_NE(expected.m_domain_figure_of_merit, INT64_MIN);
    scribble_on_edges();
    const size_t held_before = LIFETIME::get_inst()->held_count();

    const IRTT_FTI_OUTCOME outcome = irtt_run_fti(tdb(), analysis_options(), false, nullptr);

    EXPECT_FALSE(outcome.analysis_skipped);
    int annotated = 0, left_at_one = 0;
    for (int32_t id = 0; id < tdb().get_edge_count(); ++id) {
        const TDB_EDGE* edge = tdb().get_edge(id);
        if (!edge) continue;
        const float ratio = expected.m_slack_ratio_vec[id];
        // The ratio vector is indexed by edge id. A NaN entry must leave the 1.0 of the reset, so
        // an edge scribbled with 0.25 reads 1.0 afterwards, while an entry of 0.6 would read 0.6.
        EXPECT_EQ(edge->get_slack_ratio(), std::isnan(ratio) ? 1.0f : ratio) << id;
        // The conditional picks which counter is incremented. Both must end above zero, or one of
        // the two cases was not exercised.
        ++(std::isnan(ratio) ? left_at_one : annotated);
    }
    EXPECT_GT(annotated, 0);
    EXPECT_GT(left_at_one, 0);
    // The comparison is exact, so the expected value takes the same steps: 64-bit integer to
    // float, multiplied in single precision, and only then widened to double. Multiplying in
    // double would round differently.
    EXPECT_EQ(outcome.summary.figure_of_merit,
              static_cast<double>(static_cast<float>(expected.m_domain_figure_of_merit) * 1e-12f));
    // An unchanged count would also result if nothing had been registered, so the kind acquired
    // last is checked as well.
    EXPECT_EQ(LIFETIME::get_inst()->held_count(), held_before);
    EXPECT_EQ(LIFETIME::get_inst()->last_acquired_kind(), 1);
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

// The scripted failure makes the flow return no raw slacks. The edges must still be reset, which
// shows that the reset does not depend on the flow's result, and the summary keeps its default
// figure of merit.
TEST_F(TavroIrttFti, SkippedAnalysisLeavesTheResetEdgesAndSaysSo) {
    cfg_set_on("debug_msg");
    msg_clear_debug_lines();
    scribble_on_edges();
    journal_script_failure("FTI_SYS::run_flow");
    const IRTT_FTI_OUTCOME outcome = irtt_run_fti(tdb(), analysis_options(), false, nullptr);
    EXPECT_TRUE(outcome.analysis_skipped);
    EXPECT_EQ(outcome.summary.figure_of_merit, tdc_make_best_timing_analysis_result().figure_of_merit);
    for (int32_t id = 0; id < tdb().get_edge_count(); ++id)
        if (const TDB_EDGE* edge = tdb().get_edge(id)) {
            EXPECT_EQ(edge->get_slack(), INT_MAX) << id;
            EXPECT_EQ(edge->get_slack_ratio(), 1.0f) << id;
        }
    EXPECT_NE(debug_text().find("FTI raw slack vector is empty, meaning timing analysis has been skipped."),
              std::string::npos);
}

// The exception must reach the caller, and the registration must be given up while it unwinds, so
// the held count returns to its earlier value.
TEST_F(TavroIrttFti, RegistrationIsReleasedWhenTheFlowThrows) {
    const size_t held_before = LIFETIME::get_inst()->held_count();
    journal_script_throw("FTI_SYS::run_flow");
    EXPECT_THROW(irtt_run_fti(tdb(), analysis_options(), false, nullptr), JOURNAL_SCRIPTED_ERROR);
    EXPECT_EQ(LIFETIME::get_inst()->held_count(), held_before);
}

TEST_F(TavroIrttFti, AnnotationTakesEdgeIdsOrAListAndSkipsNaN) {
    const int32_t count = tdb().get_edge_count();
    ASSERT_GE(count, 2);
    scribble_on_edges();
    std::vector<float> ratios(count, NAN_RATIO);
    ratios[1] = 0.5f;
    // Given the netlist, entry i belongs to the edge with id i. Edge 0 has NaN and keeps its
    // scribbled 0.25, because annotation alone resets nothing; the 1.0 seen after a full run comes
    // from the reset.
    annotate_slack_ratio_on_tdb_netlist(&tdb(), tdb(), ratios);
    EXPECT_EQ(tdb().get_edge(0)->get_slack_ratio(), 0.25f);
    EXPECT_EQ(tdb().get_edge(1)->get_slack_ratio(), 0.5f);

    // A list: entry i belongs to the i-th edge of the list.
    annotate_slack_ratio_on_tdb_netlist(std::vector<TDB_EDGE*>{tdb().get_edge(1), tdb().get_edge(0)}, tdb(),
                                        {0.75f, NAN_RATIO});
    // The list holds edge 1 first, so 0.75 at index 0 lands on edge 1. Read as an edge id, that
    // index would have changed edge 0 instead.
    EXPECT_EQ(tdb().get_edge(1)->get_slack_ratio(), 0.75f);
    EXPECT_EQ(tdb().get_edge(0)->get_slack_ratio(), 0.25f);
}

TEST_F(TavroIrttFti, RatioForAMissingEdgeIsAnInternalError) {
    EXPECT_INTERNAL_ERROR(annotate_slack_ratio_on_tdb_netlist(std::vector<TDB_EDGE*>{nullptr}, tdb(), {0.5f}), "edge");
    std::vector<float> ratios(tdb().get_edge_count(), NAN_RATIO);
    // The only real ratio sits on the id deleted next. The vector is sized before the deletion, so
    // it still has an entry for that id.
    ratios[0] = 0.5f;
    tdb().delete_edge(0);
    EXPECT_INTERNAL_ERROR(annotate_slack_ratio_on_tdb_netlist(&tdb(), tdb(), ratios), "edge");
}

// Compares the journaled calls as an ordered list, so a missing, extra or reordered setter fails
// as surely as a wrong argument.
TEST_F(TavroIrttFti, GuardbandParametersAndFlowOptionsAreTheFixedOnes) {
    const std::vector<std::string> setters = {
        "set_guardband 7",
        "set_slack_offset 100,0,false", "set_slack_offset 500,0,true", "set_slack_offset 0,1,false",
        "set_slack_offset 0,1,true",
        "set_slack_scale 1,0,true,true", "set_slack_scale 1,1,false,false", "set_slack_scale 1,1,false,true",
        "set_slack_scale 0,1,true,false", "set_slack_scale 0,1,true,true", "set_slack_scale 1,2,false,false",
        "set_slack_scale 1,2,false,true", "set_slack_scale 0,2,true,false", "set_slack_scale 0,2,true,true",
        "set_relative_guardband 0.045,0,false", "set_relative_guardband 0.045,0,true",
        "set_relative_guardband 0,1,false", "set_relative_guardband 0,1,true",
        "set_clock_weight 1,1,false", "set_clock_weight 0,1,true", "set_clock_weight 1,2,false",
        "set_clock_weight 0,2,true",
    };
    // The default parameters of the options come first, then the ones built for them.
    std::vector<std::string> with_racad = {"make_instance", "make_instance",
                                           "FTI_RACAD_GB_OVERRIDE_SYS::make_instance true", "set_racad_override"};
    // The override is made and set before the first setter, so the 22 setters follow 4 calls with
    // RACAD and 2 without, giving 26 and 24 expected calls.
    with_racad.insert(with_racad.end(), setters.begin(), setters.end());
    std::vector<std::string> without_racad = {"make_instance", "make_instance"};
    without_racad.insert(without_racad.end(), setters.begin(), setters.end());

    for (const bool racad : {false, true}) {
        SCOPED_TRACE(racad);
        // Without this the second round would also see the calls of the first.
        journal_clear();
        const FTI_SYS::FLOW_OPTIONS flow = irtt_build_fti_flow_options(analysis_options(), racad, nullptr);
        std::vector<std::string> calls;
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("FTI_")) {
            std::string call = entry.operation;
            const std::string params = "FTI_SLACK_GUARDBAND_PARAMS_SYS::";
            // rfind from position 0 matches only at the start. The parameter class's prefix is
            // dropped to match the short names above, while FTI_RACAD_GB_OVERRIDE_SYS keeps its
            // full name.
            if (call.rfind(params, 0) == 0) call.erase(0, params.size());
            calls.push_back(entry.arguments.empty() ? call : call + " " + entry.arguments);
        }
        EXPECT_EQ(calls, racad ? with_racad : without_racad);
        EXPECT_EQ(flow.m_guardband_params->get_guardband(), 7);
        const std::vector<int> flags = {flow.m_read_constraints,    flow.m_use_cached_netlist, flow.m_full_analysis,
                                        flow.m_compute_raw_slack,   flow.m_compute_slack_ratio,
                                        flow.m_compute_clock_network, flow.m_compute_domain_fom,
                                        flow.m_all_setup_corners,   flow.m_incremental,        flow.m_parallel,
                                        flow.m_report_slacks,       flow.m_report_paths,       flow.m_report_clocks,
                                        flow.m_report_borrow,       flow.m_report_summary};
        // Positions follow the list above. The zeros are reading constraints, the cached netlist,
        // incremental mode, and the path and borrow reports.
        EXPECT_EQ(flags, (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 0, 1}));
        EXPECT_EQ(flow.m_racad_mode, racad ? 2 : 0);
    }
    TDC_TIMING_ANALYSIS_OPTIONS partial = analysis_options();
    // Full analysis is the one flag checked here that follows the caller's options, so it is tried
    // with the opposite value too.
    partial.full_analysis = false;
    EXPECT_EQ(irtt_build_fti_flow_options(partial, false, nullptr).m_full_analysis, 0);
}

}  // namespace

// A design without register paths gives FTI no figure of merit: the summary keeps its default.
class TavroIrttFtiWithoutRegisterPaths : public TSM_FIXTURE {};

// The only register is fed from an input pin, so no path runs between registers. The analysis does
// run, unlike in the skip test, yet INT64_MIN must not be converted: scaled by 1e-12 it would pass
// for a real figure of about -9.2 million.
TEST_F(TavroIrttFtiWithoutRegisterPaths, SummaryKeepsTheDefaultFigureOfMerit) {
    CDB_ATOM_NODE* d = b.input_pin("d_pin", 1);
    reg("r", out(d));
    analyse();
    ASSERT_EQ(FTI_SYS::run_flow(FTI_SYS::FLOW_OPTIONS()).m_domain_figure_of_merit, INT64_MIN);
    const IRTT_FTI_OUTCOME outcome = irtt_run_fti(tdb(), {}, false, nullptr);
    ASSERT_FALSE(outcome.analysis_skipped);
    EXPECT_EQ(outcome.summary.figure_of_merit, tdc_make_best_timing_analysis_result().figure_of_merit);
}
