// The timing-driven-compile utility and accessories, the clock utility, the summaries and the FTI
// flow, on the smallest clocked design: r1 -> LUT -> r2.
#include "tsm_fixture.h"

#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "stand_in/stand_in_journal.h"
#include "test_support.h"
#include "tsm/tsm_fti.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <cmath>
#include <cstddef>

namespace {

// Rebuilds the three-atom chain for each test. The atom pointers are kept across a whole test,
// while timing edges are looked up when needed because the timing netlist can be deleted and
// rebuilt under them.
class TsmTdc : public TSM_FIXTURE {
protected:
    void SetUp() override {
        TSM_FIXTURE::SetUp();
        // Tests compare journal counts, positions and even the whole list of operations, so
        // entries left from earlier work have to go before the test body runs.
        journal_clear();
        r1 = reg("r1", nullptr);
        l = lut("l", {out(r1)});
        r2 = reg("r2", out(l));
    }
    // The 3 is the number of corners and has to agree with the length of models(); only the
    // request type varies between tests.
    FITCC_TDC_REQUEST request(int type) const { return {type, 3, models()}; }
    // Finds the edge by its sink, r2's data terminal, in the current timing netlist. Don't hold
    // the pointer across a netlist deletion.
    const TDB_EDGE* lut_to_r2() const { return tdb().get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_D)); }

    CDB_ATOM_NODE *r1 = nullptr, *l = nullptr, *r2 = nullptr;
};

TEST_F(TsmTdc, UtilityBuildsAnnotatesAndAnalysesTheRequestedCorners) {
    // The constructor issues the request itself: the journal already holds one request entry
    // below, with no explicit call made.
    FITCC_TDC_UTILITY utility(nullptr, &netlist, chip.get_routing(), request(0));
    EXPECT_FALSE(utility.get_had_tdc_init_errors());
    ASSERT_NE(tdc_get_accessories()->get_tdb_netlist(), nullptr);
    EXPECT_EQ(tdb().get_corner_manager()->get_num_loaded_corners(), 3);
    EXPECT_TRUE(tdc_get_atom_netlist_taint_manager()->tdc_reflects_atom_netlist_exactly());
    // The first two models are the slow corners, which are analysed for setup. The utility reports
    // one figure per terminal, the smaller of the two: slacks of 500 and 520 would give 500.
    const int setup = std::min(edge_slack(lut_to_r2(), models()[0], true), edge_slack(lut_to_r2(), models()[1], true));
    EXPECT_EQ(utility.get_slack_of_iterm(r2->get_input_term_by_type(DB_PORT_D)), setup);
    ASSERT_EQ(journal_entries_starting_with("FITCC_TDC_UTILITY::request").size(), 1u);
    EXPECT_EQ(journal_entries_starting_with("FITCC_TDC_UTILITY::request")[0].arguments,
              "0,3,2_slow_900mv_100c 2_slow_900mv_0c MIN_fast_900mv_0c");

    // A tainted atom netlist is rebuilt on the next request; ids of unchanged edges stay.
    const int32_t clock_edge = tdb().get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_CLK))->get_id();
    // r3 hangs off r2's output, so it adds to the design without touching the r1 to r2 path or
    // r2's clock connection.
    CDB_ATOM_NODE* r3 = reg("r3", out(r2));
    tdc_get_atom_netlist_taint_manager()->taint_atom(r3->get_id());
    EXPECT_FALSE(tdc_get_atom_netlist_taint_manager()->tdc_reflects_atom_netlist_exactly());
    // The same utility object serves the repeat request, which both rebuilds the timing netlist
    // and empties the set of tainted atoms.
    ASSERT_TRUE(utility.request(request(0)));
    EXPECT_NE(node_of(r3), nullptr);
    EXPECT_EQ(tdb().get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_CLK))->get_id(), clock_edge);
    EXPECT_TRUE(tdc_get_atom_netlist_taint_manager()->get_tainted_atom_ids().empty());
}

// A result reads the timing netlist it analysed: once that netlist is deleted, there is no result
// until a new netlist is analysed.
TEST_F(TsmTdc, ANewTimingNetlistHasNoResultUntilItIsAnalysed) {
    FITCC_TDC_UTILITY utility(nullptr, &netlist, chip.get_routing(), request(0));
    // This terminal belongs to the atom netlist, so it stays valid as a query key after the timing
    // netlist is deleted; a TDB_EDGE would not.
    const CDB_ATOM_ITERM* into_r2 = r2->get_input_term_by_type(DB_PORT_D);
    const int analysed = utility.get_slack_of_iterm(into_r2);
    // Without a real slack to start from, the later comparison with TDB_NO_SLACK would pass
    // without showing that the result had gone.
    ASSERT_NE(analysed, TDB_NO_SLACK);
    tdc_get_accessories()->delete_tdb_netlist();
    EXPECT_EQ(sta_get_db_mgr()->get_results(), nullptr);
    // Annotation brings back a timing netlist with delays in the three corners but computes no
    // slacks, so the result stays null until the full update further down.
    PTI_DELAY_ANNOTATOR annotator(nullptr, true);
    for (const TDB_TIMING_MODEL& model : models()) ASSERT_TRUE(annotator.start(INVOKE_MODE_POST_FIT, false, model, false));
    EXPECT_EQ(sta_get_db_mgr()->get_results(), nullptr);
    EXPECT_EQ(utility.get_slack_of_iterm(into_r2), TDB_NO_SLACK);
    ASSERT_TRUE(sta_full_update_timing());
    EXPECT_EQ(utility.get_slack_of_iterm(into_r2), analysed);
}

TEST_F(TsmTdc, QuickAnalysesLeaveSetupOrHoldSlacksOnTheEdges) {
    FITCC_TDC_UTILITY utility(nullptr, &netlist, chip.get_routing(), request(0));
    // INT_MAX is neutral for std::min and is also what edge_slack returns when that kind of slack
    // was not analysed, so such a corner drops out of the minimum.
    int worst_setup = INT_MAX, worst_hold = INT_MAX;
    // Both figures are gathered before any quick analysis, because a quick run of one kind leaves
    // the other kind unavailable.
    for (const TDB_TIMING_MODEL& model : models()) {
        worst_setup = std::min(worst_setup, edge_slack(lut_to_r2(), model, true));
        worst_hold = std::min(worst_hold, edge_slack(lut_to_r2(), model, false));
    }
    // Both quick analyses write the same slack field on the edge. Equal figures could not show
    // which run wrote it.
    ASSERT_NE(worst_setup, worst_hold);
    ASSERT_TRUE(utility.perform_quick_timing_analysis());
    EXPECT_EQ(lut_to_r2()->get_slack(), worst_setup);
    ASSERT_TRUE(utility.perform_quick_min_timing_analysis());
    EXPECT_EQ(lut_to_r2()->get_slack(), worst_hold);
    // Only hold was analysed last: no setup slack is presented.
    EXPECT_EQ(edge_slack(lut_to_r2(), models()[0], true), INT_MAX);
}

TEST_F(TsmTdc, SlackQueriesFollowTheLastAnalysisAndConnectionDelaysMoveTheClock) {
    FITCC_TDC_UTILITY utility(nullptr, &netlist, chip.get_routing(), request(0));
    // Taken from the analysis made at construction; after the setup-only run below it could no
    // longer be read.
    int worst_hold = INT_MAX;
    for (const TDB_TIMING_MODEL& model : models()) worst_hold = std::min(worst_hold, edge_slack(lut_to_r2(), model, false));
    ASSERT_TRUE(utility.perform_quick_timing_analysis());
    // This overload names the terminal by atom, port type and index, and has to agree with the one
    // taking the terminal itself.
    const int setup = utility.get_slack_of_iterm(r2, DB_PORT_D, 0);
    EXPECT_EQ(setup, utility.get_slack_of_iterm(r2->get_input_term_by_type(DB_PORT_D)));
    ASSERT_TRUE(utility.perform_quick_min_timing_analysis());
    // The same query now answers with hold slack, so a caller has to know which analysis ran last.
    EXPECT_EQ(utility.get_slack_of_iterm(r2, DB_PORT_D, 0), worst_hold);

    // A later clock at the capturing register leaves its data more time.
    const TDB_EDGE* clock_edge = tdb().get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_CLK));
    // Ends up at least 300 ps beyond the present first delay in each corner. With delays of 500,
    // 450 and 300 it becomes 800.
    int later = 0;
    for (const auto& corner : tdb().get_corner_manager()->corners())
        later = std::max(later, tdb().get_4_delays(clock_edge->get_id(), corner.get())[0] + 300);
    // The larger delay is passed first, then the smaller, and one call sets every loaded corner.
    // With later at 800 the four delays become 820, 820, 800, 800.
    ASSERT_TRUE(utility.annotate_delays_of_connection(r2, DB_PORT_CLK, 0, later + 20, later));
    for (const auto& corner : tdb().get_corner_manager()->corners())
        EXPECT_EQ(tdb().get_4_delays(clock_edge->get_id(), corner.get()), (TDB_4_DELAYS{later + 20, later + 20, later, later}));
    // The last analysis was for hold and saw the old delays, so setup has to be analysed again
    // before comparing with the earlier figure.
    ASSERT_TRUE(utility.perform_quick_timing_analysis());
    EXPECT_GT(utility.get_slack_of_iterm(r2, DB_PORT_D, 0), setup);
    EXPECT_FALSE(utility.annotate_delays_of_connection(r2, DB_PORT_CLK, 1, 1, 1));  // no such terminal

    // A scripted slack takes the place of the analysed one. It is set through the terminal and
    // read back through the atom and port overload.
    utility.script_slack_of_iterm(r2->get_input_term_by_type(DB_PORT_D), -12);
    EXPECT_EQ(utility.get_slack_of_iterm(r2, DB_PORT_D, 0), -12);
}

TEST_F(TsmTdc, FailedRequestsAreRemembered) {
    // The failure must be scripted before construction, since the constructor makes the request
    // that is to fail.
    journal_script_failure("FITCC_TDC_UTILITY::request");
    FITCC_TDC_UTILITY failed(nullptr, &netlist, chip.get_routing(), request(0));
    EXPECT_TRUE(failed.get_had_tdc_init_errors());
    journal_clear();
    // A read with no snapshot to read is served from the atom netlist instead.
    TDB_MANAGER::get()->set_snapshot_path("/nonexistent/folder/none.tdb");
    FITCC_TDC_UTILITY from_disk(nullptr, &netlist, chip.get_routing(), request(2));
    EXPECT_FALSE(from_disk.get_had_tdc_init_errors());
}

TEST_F(TsmTdc, ClockUtilityAndSummariesGiveFmaxFromTheWorstSameClockPath) {
    FITCC_TDC_UTILITY utility(nullptr, &netlist, chip.get_routing(), request(0));
    TDC_CLOCK_UTIL* clocks = tdc_get_clock_util();
    EXPECT_EQ(clocks->get_clock_name(0), "clk");
    // An index past the last clock gives an empty name rather than an error.
    EXPECT_EQ(clocks->get_clock_name(1), "");
    EXPECT_EQ(clocks->get_clock_period(0), PERIOD_PS);
    EXPECT_EQ(clocks->get_clock_ids_at_node(tdb().get_tdb_node_from_iterm(r2->get_input_term_by_type(DB_PORT_CLK))),
              std::vector<int>{0});
    EXPECT_FALSE(clocks->is_clock_node(tdb().get_tdb_node_from_oterm(out(l))));

    // The record's second 32-bit field is the period the worst path allows, whose inverse the
    // repairs take for the clock's Fmax.
    static_assert(offsetof(TDC_CLOCK_RECORD, achieved_period_ps) == 4);
    const std::vector<TDC_CLOCK_RECORD> records = clocks->get_clock_records();
    ASSERT_EQ(records.size(), 1u);
    const int worst = node_slack(r2, models().front(), true);
    // With a slack of zero the achieved period would equal the constraint, and the checks below
    // could not tell the two apart.
    ASSERT_NE(worst, 0);
    EXPECT_EQ(records[0].worst_slack, worst);
    // Slack is what the path leaves over from the period. With a 2000 ps period, a slack of 500
    // gives 1500 ps and about 666.7 MHz; a slack of -500 gives 2500 ps and 400 MHz.
    EXPECT_EQ(records[0].achieved_period_ps, PERIOD_PS - worst);
    EXPECT_FLOAT_EQ(records[0].fmax_mhz, float(1e6 / double(PERIOD_PS - worst)));

    const std::vector<std::string> lines = sta_summary_lines();
    // Per corner: slacks, I/O paths, the pin paths without I/O delays and their critical path,
    // then Fmax of the one clock.
    ASSERT_EQ(lines.size(), 15u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind("Timing corner 2_slow_900mv_100c: worst setup slack " + std::to_string(worst) + " ps", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1], "  I/O paths: none constrained");
    EXPECT_EQ(lines[2].rfind("  Pin paths without I/O delays: ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("  Unconstrained paths: ", 0), 0u) << lines[3];
    EXPECT_NE(lines[10].find("worst setup slack not analysed"), std::string::npos) << lines[10];
    EXPECT_EQ(lines[14], "  Fmax of clock clk: no register paths (period 2000 ps)");

    // The result summary: two ints, then the figure of merit.
    static_assert(offsetof(t_tdc_accessories_timing_analysis_results, figure_of_merit) == 8);
    const t_tdc_accessories_timing_analysis_results summary = tdc_make_best_timing_analysis_result();
    EXPECT_DOUBLE_EQ(summary.figure_of_merit, 1e6 / double(PERIOD_PS - worst));
    EXPECT_EQ(summary.setup_failing_endpoints, 0);

    // The default report may already hold messages, so only the growth is checked.
    size_t posted = msg_get_default_report()->records().size();
    TDC_INCR::print_fmax_across_loaded_corners("After test", false, false);
    EXPECT_EQ(msg_get_default_report()->records().size(), posted + 2);  // the two setup corners
}

// The Tcl hook is off by default; on, a file name stays a single word of data.
TEST_F(TsmTdc, TclHookRunsOnlyWhenEnabled) {
    Tcl_Interp* interp = atcl_get_interpreter();
    // Removes any value left in the interpreter, so that the variable can exist below only if the
    // hook ran.
    Tcl_UnsetVar(interp, "tsm_hook", TCL_GLOBAL_ONLY);
    EXPECT_FALSE(tdc_get_accessories()->run_tcl_script_text("set tsm_hook 1"));
    EXPECT_EQ(Tcl_GetVar(interp, "tsm_hook", TCL_GLOBAL_ONLY), nullptr);
    cfg_set_on("tdc_use_tcl_scripts");
    EXPECT_TRUE(tdc_get_accessories()->run_tcl_script_text("set tsm_hook 1"));
    EXPECT_STREQ(Tcl_GetVar(interp, "tsm_hook", TCL_GLOBAL_ONLY), "1");
    // Were the name pasted into script text, its bracket and semicolon would end the command and
    // the rest would set the variable to 2. The value staying 1 shows that it was not evaluated.
    EXPECT_FALSE(tdc_get_accessories()->run_tcl_script_file("no such file]; set tsm_hook 2; #"));
    EXPECT_STREQ(Tcl_GetVar(interp, "tsm_hook", TCL_GLOBAL_ONLY), "1");
    cfg_set_value("tdc_use_tcl_scripts", "");
}

TEST_F(TsmTdc, FtiFlowGivesRawSlacksRatiosClockFlagsAndAFigureOfMerit) {
    FITCC_TDC_UTILITY utility(nullptr, &netlist, chip.get_routing(), request(0));
    FTI_SYS::FLOW_OPTIONS options;
    options.m_guardband_params->set_guardband(30);
    const FTI_SYS::FLOW_RESULT result = FTI_SYS::run_flow(options);
    // The result vectors are indexed by edge id, which is why their length is the edge count.
    ASSERT_EQ(result.m_raw_slack_vec.size(), static_cast<size_t>(tdb().get_edge_count()));
    ASSERT_TRUE(result.m_edge_is_in_clk_network);

    const TDB_EDGE* data = lut_to_r2();
    const int setup = std::min(edge_slack(data, models()[0], true), edge_slack(data, models()[1], true));
    // The guardband is subtracted from the worst setup slack before the ratio to the clock period
    // is taken: a slack of 500 gives 470 raw and 470 / 2000 = 0.235.
    EXPECT_EQ(result.m_raw_slack_vec[static_cast<size_t>(data->get_id())], setup - 30);
    EXPECT_FLOAT_EQ(result.m_slack_ratio_vec[static_cast<size_t>(data->get_id())], float(setup - 30) / float(PERIOD_PS));
    EXPECT_FALSE((*result.m_edge_is_in_clk_network)[static_cast<size_t>(data->get_id())]);
    const TDB_EDGE* clock_net = tdb().get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_CLK));
    EXPECT_TRUE((*result.m_edge_is_in_clk_network)[static_cast<size_t>(clock_net->get_id())]);
    // Edges of the clock network carry no data slack, so the raw value is INT_MAX and the ratio
    // NaN. NaN compares unequal even to itself, hence isnan.
    EXPECT_EQ(result.m_raw_slack_vec[static_cast<size_t>(clock_net->get_id())], INT_MAX);
    EXPECT_TRUE(std::isnan(result.m_slack_ratio_vec[static_cast<size_t>(clock_net->get_id())]));
    const double fmax = tdc_make_best_timing_analysis_result().figure_of_merit;
    // The domain figure is the Fmax in MHz scaled up by 1e12, so it is scaled back before
    // comparing.
    EXPECT_NEAR(double(result.m_domain_figure_of_merit) * 1e-12, fmax, 1e-6);

    // The skip path: a scripted failure gives empty vectors.
    journal_script_failure("FTI_SYS::run_flow");
    EXPECT_TRUE(FTI_SYS::run_flow(FTI_SYS::FLOW_OPTIONS()).m_raw_slack_vec.empty());
}

TEST_F(TsmTdc, GuardbandSettersAreRecordedAndTheOverrideTakenOnce) {
    auto params = FTI_SLACK_GUARDBAND_PARAMS_SYS::make_instance();
    params->set_slack_offset(100, 0, false);
    params->set_slack_scale(1.0f, 1, false, true);
    params->set_relative_guardband(0.045f, 0, true);
    params->set_clock_weight(0.0f, 2, true);
    auto override_gb = FTI_RACAD_GB_OVERRIDE_SYS::make_instance(true, nullptr);
    // Acceptance takes the object out of the caller's pointer and leaves it null. A refused
    // override, as below, stays with the caller.
    EXPECT_TRUE(params->set_racad_override(override_gb));
    EXPECT_EQ(override_gb, nullptr);
    auto second = FTI_RACAD_GB_OVERRIDE_SYS::make_instance(false, nullptr);
    EXPECT_FALSE(params->set_racad_override(second));
    EXPECT_NE(second, nullptr);
    // The refused second override is journalled too, so set_racad_override appears twice.
    const std::vector<std::string> expected = {
        "FTI_SLACK_GUARDBAND_PARAMS_SYS::make_instance",      "FTI_SLACK_GUARDBAND_PARAMS_SYS::set_slack_offset",
        "FTI_SLACK_GUARDBAND_PARAMS_SYS::set_slack_scale",    "FTI_SLACK_GUARDBAND_PARAMS_SYS::set_relative_guardband",
        "FTI_SLACK_GUARDBAND_PARAMS_SYS::set_clock_weight",   "FTI_RACAD_GB_OVERRIDE_SYS::make_instance",
        "FTI_SLACK_GUARDBAND_PARAMS_SYS::set_racad_override", "FTI_RACAD_GB_OVERRIDE_SYS::make_instance",
        "FTI_SLACK_GUARDBAND_PARAMS_SYS::set_racad_override"};
    EXPECT_EQ(journal_operations(), expected);
    EXPECT_EQ(journal_entries()[1].arguments, "100,0,false");
}

TEST_F(TsmTdc, LifetimeManagerCountsHoldsAndRefusesUnknownIds) {
    auto* manager = FTI_NETLIST_INTERNAL::FTI_NETLIST_LIFETIME_MANAGER_BASE::get_inst();
    const uint32_t a = manager->acquire(1);
    const uint32_t b = manager->acquire(0);
    EXPECT_NE(a, b);
    // The manager is reached through get_inst, and a count of exactly two relies on nothing being
    // held when the test starts.
    EXPECT_EQ(manager->held_count(), 2u);
    manager->release(a);
    EXPECT_EQ(manager->held_count(), 1u);
    // The id was already erased by the first release, so erase returns 0 and the internal check
    // fails.
    EXPECT_INTERNAL_ERROR(manager->release(a), "m_held.erase(id) == 1");
    // Gives back the remaining hold, so that nothing acquired here outlives the test.
    manager->release(b);
}

}  // namespace
