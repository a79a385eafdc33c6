// The parasitic hold fix on a routed design: the course over the corners, the wires attached and
// what they leave behind (routing, delays, preserved slacks), the early exits, and the option
// values that must not break it.
#include "tavro_hold_fix_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_mgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "late_fixes/tavro_finalize_parasitics.h"
#include "pti/tsm_pti.h"
#include "rapid_recompile.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdb_model.h"
#include "tsm/tsm_tdc.h"
#include "test_support.h"

#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tavro_finalize_parasitics_test {

// Starts with a space so that a test can put a count right before it: "0" plus this text looks for
// the report that no wires were added, while the text alone counts the reports.
constexpr const char* ADDED_LINE = " dangling wires were added to fix hold failures.";

// Drives the fix through its options and reads the outcome from the journal, the debug text and
// the chip routing. Options are set before open(), and open() empties the journal and the debug
// lines, so each count covers only the run() that follows.
struct TavroHoldFix : TAVRO_HOLD_FIX_FIXTURE {
    // Every connection counts as failing, however many there are.
    static void force_failures() {
        // Forcing alone is not enough, because the failure limit would still apply: with the same
        // forcing and a limit of 3, TooManyFailuresStopTheRunWithoutAttaching expects the run to
        // stop with nothing attached.
        cfg_set_on("force_hold_parasitics_fixing");
        cfg_set_value("route_fixup_flow_parasitics_max_num_failures_to_fix", "1000000");
    }
    static bool run() { return TAVRO_FINALIZE_PARASITICS::run(FITCC_ENV::get_env(), {}, 0); }
    // Turns positions in the timing model list into debug strings, the form analysed_corners()
    // cuts from the debug text. The list is read at the time of the call, so open() must have run,
    // and each position must lie within the list because the access is unchecked.
    static std::vector<std::string> corner_names(const std::vector<int>& positions) {
        const std::vector<TDB_TIMING_MODEL> models = TDB_TIMING_MODEL::get_list_of_timing_models(0);
        std::vector<std::string> names;
        for (int p : positions) names.push_back(models[static_cast<size_t>(p)].get_debug_string());
        return names;
    }
    static int analyser_runs() {
        return static_cast<int>(journal_entries_starting_with("TDC_ACCESSORIES::run_full_timing_analysis").size());
    }
};

TEST_F(TavroHoldFix, VisitsEveryCornerOnceMoreAfterWiresWereAttached) {
    const struct {
        const char* label;
        bool force;
        bool serialize;
        // Positions in the timing model list in the order they are expected to be analysed. With
        // three corners, a second round over all of them makes six entries.
        std::vector<int> course;
    } cases[] = {
        {"wires in the first pass", true, false, {0, 1, 2, 0, 1, 2}},
        // Each serialized call stops at the corner that attached wires; the position ends at 2n.
        {"serialized, wires in every corner", true, true, {0, 1, 2, 0, 1, 2}},
        {"no wires", false, false, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        if (c.force) force_failures();
        else cfg_set_value("route_fixup_flow_parasitics_worst_case_slack_to_fix", std::to_string(INT_MAX));
        if (c.serialize) cfg_set_on("parasitic_fixup_serialize_tdb_corners");
        open();
        // Counted after open(), because the routing being measured exists only from then on.
        const size_t wires_before = wire_count();
        run();
        EXPECT_EQ(analysed_corners(), corner_names(c.course)) << c.label;
        EXPECT_EQ(analyser_runs(), static_cast<int>(c.course.size())) << c.label;
        EXPECT_EQ(wire_count() > wires_before, c.force) << c.label;
        const std::string text = debug_text();
        // Unserialized, one report is expected for each pass over the corners: two passes when
        // wires were attached, one when none were. Serialized, a round ends at each corner, so the
        // six analyses give six reports, and the six stop messages below match them.
        EXPECT_EQ(count_of(text, ADDED_LINE), c.force ? (c.serialize ? 6 : 2) : 1) << c.label;
        if (c.serialize) {
            EXPECT_EQ(count_of(text, "Stop this round of hold parasitic fixing to save runtime from DAT on other corners."), 6);
        }
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced()) << c.label;
        // Called by hand so that the next case opens a new run. The test framework calls it once
        // more after the body, so it has to bear a repeated call.
        TearDown();
    }
}

TEST_F(TavroHoldFix, AttachedWiresLeaveConsistentRoutingAndUpToDateDelays) {
    force_failures();
    cfg_set_value("route_fixup_flow_parasitics_sensitive_hold_slack_ps", "100000");  // every routed edge
    open();
    const size_t wires_before = wire_count();
    run();
    EXPECT_GT(wire_count(), wires_before);
    // routing_problem() describes the first thing it finds wrong, and an empty text means the
    // routing is consistent.
    EXPECT_EQ(routing_problem(routing(), *design->netlist), "");
    EXPECT_NE(debug_text().find("Checking corner"), std::string::npos);

    // The incremental update left the delays a full annotation of the same routing gives.
    TDB_NETLIST& netlist = *TDB_MANAGER::get()->get_tdb_netlist();
    // Copies of the delays, by corner and then by live edge in iteration order. They have to be
    // taken before the full annotation below, which writes the delays of the same edges anew.
    std::vector<std::vector<TDB_4_DELAYS>> incremental;
    for (const auto& corner : netlist.get_corner_manager()->corners()) {
        incremental.emplace_back();
        for (const TDB_EDGE* edge : tdb_live_range(netlist.m_edges)) incremental.back().push_back(edge->get_4_delays(corner.get()));
    }
    ASSERT_FALSE(incremental.empty());
    pti_annotate_all_corners(netlist, TSM_DESIGN::get_routing());
    size_t c = 0;
    for (const auto& corner : netlist.get_corner_manager()->corners()) {
        size_t e = 0;
        // No netlist change lies between the two walks, so the running index e pairs each edge
        // with its own earlier copy.
        for (const TDB_EDGE* edge : tdb_live_range(netlist.m_edges))
            ASSERT_EQ(edge->get_4_delays(corner.get()), incremental[c][e++]) << "edge " << edge->get_id();
        ++c;
    }

    // One preserved slack per key, each below the sensitive threshold.
    std::set<uint32_t> keys;
    const CDB_RE_PRESSLACK_CONTAINER& kept = FITCC_ENV::get_env()->get_chip_db_entry()->get_preserved_router_slacks();
    // Without this check an empty container would pass, since the loop below would then test
    // nothing.
    EXPECT_GT(kept.size(), 0u);
    for (const CDB_RE_PRESSLACK& record : kept) {
        // The insert reports false for an element already in the set, so a second record for the
        // same key fails here and its element is printed.
        EXPECT_TRUE(keys.insert(record.element).second) << record.element;
        EXPECT_EQ(record.setup_slack, 0);
        EXPECT_LT(record.hold_slack, 100000);
    }
}

TEST_F(TavroHoldFix, SerializedCornersDeclareTheNetlistModifiedInPlaceOfIncrementalDat) {
    force_failures();
    cfg_set_on("parasitic_fixup_serialize_tdb_corners");
    open();
    const size_t wires_before = wire_count();
    run();  // an internal error would throw
    EXPECT_GT(wire_count(), wires_before);
    const std::vector<JOURNAL_ENTRY> modified = journal_entries_starting_with("FITCC_ENV::indicate_that_atom_netlist_is_modified");
    ASSERT_FALSE(modified.empty());
    // Only the last declaration is compared, so earlier ones may carry other arguments. The
    // assertion above keeps back() from being called on an empty list.
    EXPECT_EQ(modified.back().arguments, "all");
    EXPECT_NE(debug_text().find("in place of incremental DAT"), std::string::npos);
}

TEST_F(TavroHoldFix, ThreadCountsOutsideTheMachineAreKeptWithinIt) {
    // The standard lets hardware_concurrency() return 0 when the number is unknown, so at least 1
    // is assumed.
    const int hardware = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    for (const char* threads : {"0", "-3", "10000"}) {
        force_failures();
        cfg_set_value("route_fixup_flow_parasitics_num_parallel_threads", threads);
        open();
        const size_t wires_before = wire_count();
        run();
        EXPECT_GT(wire_count(), wires_before) << threads;
        // Zero and negative requests are raised to 1, and too large ones are lowered to the
        // machine's count. With 8 hardware threads, "-3" should log 1 search slice and "10000"
        // should log 8.
        const int used = std::string(threads) == "10000" ? hardware : 1;
        EXPECT_NE(debug_text().find("Using " + std::to_string(used) + " search slices in place of " + threads), std::string::npos)
            << threads;
        TearDown();
    }
}

TEST_F(TavroHoldFix, AFailedU2b2RunMakesTheResultFalse) {
    force_failures();
    open();
    // Scripted once open() is done, so that the setup runs without the failure and only run()
    // meets it.
    journal_script_failure("FITCC_ENV::run_u2b2");
    EXPECT_FALSE(run());
}

// The limit of 3 is exceeded at the first corner, so one analysis is expected and no other corner
// follows. The report of added wires is still written, with a count of 0, and run_u2b2 is not
// reached.
TEST_F(TavroHoldFix, TooManyFailuresStopTheRunWithoutAttaching) {
    cfg_set_on("force_hold_parasitics_fixing");
    cfg_set_value("route_fixup_flow_parasitics_max_num_failures_to_fix", "3");
    cfg_set_on("debug_parasitic_hold_fixup");
    open();
    const size_t wires_before = wire_count();
    EXPECT_FALSE(run());
    EXPECT_EQ(wire_count(), wires_before);
    EXPECT_EQ(analyser_runs(), 1);
    const std::string text = debug_text();
    EXPECT_NE(text.find("Exceeded maximum number of failures to fix. Stop parasitics."), std::string::npos);
    EXPECT_NE(text.find("0" + std::string(ADDED_LINE)), std::string::npos);
    EXPECT_TRUE(journal_entries_starting_with("FITCC_ENV::run_u2b2").empty());
}

TEST_F(TavroHoldFix, ARouteFixUpThatGaveUpSkipsTheFix) {
    open();
    // A tainted atom and the give-up flag are planted so that the checks below can tell that run()
    // cleared both. This exit counts as success although no corner is analysed.
    tdc_get_atom_netlist_taint_manager()->taint_atom(1);
    RAPID_RECOMPILE_OP::set_spar_give_up_flag(true);
    TAVRO_FINALIZE_PARASITICS::has_written_out_tdb = false;
    EXPECT_TRUE(run());
    EXPECT_TRUE(TAVRO_FINALIZE_PARASITICS::has_written_out_tdb);
    EXPECT_FALSE(RAPID_RECOMPILE_OP::did_spar_give_up());
    EXPECT_TRUE(tdc_get_atom_netlist_taint_manager()->get_tainted_atom_ids().empty());
    EXPECT_EQ(analyser_runs(), 0);
    // The flag is static and outlives the test, so it is put back to false for the tests that run
    // later in the same process.
    TAVRO_FINALIZE_PARASITICS::has_written_out_tdb = false;
}

// Together these two option values leave no corner to analyse. That is a success rather than a
// failure: run() returns true and still reports a count of 0.
TEST_F(TavroHoldFix, NoSelectedCornerAttachesNothing) {
    cfg_set_value("route_fixup_flow_analyze_vid_corners_slow_cold", "0");
    cfg_set_value("route_fixup_flow_analyze_voltage", "1");
    open();
    EXPECT_TRUE(run());
    EXPECT_EQ(analyser_runs(), 0);
    EXPECT_NE(debug_text().find("0" + std::string(ADDED_LINE)), std::string::npos);
}

// Takes limits of the int range, negative numbers and small values around the accepted choices.
// The result of run() is left open, as a value may or may not lead to wires; what must hold is
// that the run gets as far as its report and closes the profile bins it opened.
TEST_F(TavroHoldFix, ExtremeOptionValuesGiveAResult) {
    const std::vector<std::pair<const char*, const char*>> settings = {
        {"route_fixup_flow_parasitics_num_parallel_threads", "-1"},
        {"route_fixup_flow_parasitics_num_parallel_threads", "2147483647"},
        {"route_fixup_flow_parasitics_max_num_failures_to_fix", "-1"},
        {"route_fixup_flow_parasitics_max_num_failures_to_fix", "0"},
        {"route_fixup_flow_parasitics_worst_case_slack_to_fix", "-2147483648"},
        {"route_fixup_flow_parasitics_worst_case_slack_to_fix", "2147483647"},
        {"route_fixup_flow_parasitics_sensitive_hold_slack_ps", "-2147483648"},
        {"route_fixup_flow_parasitics_sensitive_hold_slack_ps", "2147483647"},
        {"route_fixup_flow_analyze_voltage", "-3"},
        {"route_fixup_flow_analyze_voltage", "2147483647"},
        {"route_fixup_flow_analyze_vid_corners_slow_cold", "-1"},
        {"route_fixup_flow_analyze_vid_corners_slow_cold", "2"},
        {"route_fixup_flow_analyze_vid_corners_slow_cold", "3"},
    };
    for (const auto& [name, value] : settings) {
        cfg_set_value(name, value);
        open();
        run();
        EXPECT_GE(count_of(debug_text(), ADDED_LINE), 1) << name << "=" << value;
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced()) << name << "=" << value;
        TearDown();
    }
}

}  // namespace tavro_finalize_parasitics_test
