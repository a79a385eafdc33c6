// The support steps of finalize: logic-analyser connection changes, router unload, the post-fit
// delay-annotation refresh and the dangling clock clean-up entry.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut_clkbuf.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_expert_rtm_env.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "postroute/tavro_finalize_support.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

// Checks four support steps of finalize by comparing the calls they journal, along with their
// results, debug lines and profile bins. The table-driven tests go through several runs: each case
// sets its options, opens a run, scripts any failure, calls the step and closes the run again.
// Opening a run clears the journal, the profile bins and the debug lines, so a case sees only what
// follows. The teardown closes once more, which also covers a test that stopped halfway.
struct TavroFinalizeSupport : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};

    void open_run(DEV_FAMILY_ENUM family = DEV_FAMILY_OBDANA) {
        // The tests read the debug text, so debug messages are switched on before the run starts.
        cfg_set_on("debug_msg");
        facade.set_device_family(family);
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        // Anything initialisation recorded is dropped here, which lets the tests compare the whole
        // journal. Failures and values are scripted after this point.
        journal_clear();
        GEN_PROFILE_BINS::reset();
        msg_clear_debug_lines();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

// The same name serves to script the processing step's outcome and to check that it is the first
// call made.
constexpr const char* PROCESS = "FITCC_INCREMENTAL_UTILITY::process_postfit_veskal_assignments_if_necessary";

TEST_F(TavroFinalizeSupport, ConnectionChangesTaintAndRequestTimingOnlyWhenSomethingChanged) {
    const struct {
        const char* processing;  // "fail", "changed" or "" (nothing changed)
        const char* global_taint;  // tavro_pre_spar_spam_global_taint
        bool result;
        bool changed;
        // Holds the entire rest of the journal, so an empty list means that nothing at all
        // followed the processing. Switching the global taint off removes only the netlist
        // modification entry; the timing request stays.
        std::vector<JOURNAL_ENTRY> after_processing;
    } cases[] = {
        {"", "", true, false, {}},
        {"fail", "", false, false, {}},
        {"changed", "", true, true,
         {{"FITCC_INCREMENTAL_UTILITY::set_has_unrouted_postfit_veskal_connections", "true"},
          {"FITCC_ENV::indicate_that_atom_netlist_is_modified", "all"},
          {"FITCC_ENV::get_tdc_utility_or_create_if_necessary", "0, 2, [], false, false, false, false, null, false, false"},
          {"FITCC_TDC_UTILITY::request", "0,2,"}}},
        {"changed", "off", true, true,
         {{"FITCC_INCREMENTAL_UTILITY::set_has_unrouted_postfit_veskal_connections", "true"},
          {"FITCC_ENV::get_tdc_utility_or_create_if_necessary", "0, 2, [], false, false, false, false, null, false, false"},
          {"FITCC_TDC_UTILITY::request", "0,2,"}}},
    };
    for (const auto& c : cases) {
        cfg_set_value("tavro_pre_spar_spam_global_taint", c.global_taint);
        open_run();
        if (std::string(c.processing) == "fail") journal_script_failure(PROCESS);
        if (std::string(c.processing) == "changed") journal_script_value(PROCESS, "1,0");
        // Starts as the opposite of the expected value, so the function has to write it in each
        // case. In the failing case it goes in as true and must come back false.
        bool changed = !c.changed;
        EXPECT_EQ(apply_veskal_postfit_connection_changes(changed), c.result) << c.processing;
        EXPECT_EQ(changed, c.changed) << c.processing;
        std::vector<JOURNAL_ENTRY> entries = journal_entries();
        // Stops the test on an empty journal, where the first element and the range after it would
        // be invalid.
        ASSERT_GE(entries.size(), 1u);
        EXPECT_EQ(entries[0].operation, PROCESS);
        EXPECT_EQ(std::vector<JOURNAL_ENTRY>(entries.begin() + 1, entries.end()), c.after_processing) << c.processing;
        // The failure line must appear exactly when the result is false, so both successful
        // outcomes are checked for its absence.
        EXPECT_EQ(debug_text().find("SPAM failed!") != std::string::npos, !c.result) << c.processing;
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
        tavro_close_run_and_reset_state();
    }
}

TEST_F(TavroFinalizeSupport, ConnectionChangesWithoutANetlistReuseUtilityAreAnInternalError) {
    open_run();
    FITCC_ENV::get_env()->set_netlist_reuse_utility(nullptr);
    // Set to true so that the last check proves the output is cleared before the internal error is
    // raised.
    bool changed = true;
    EXPECT_INTERNAL_ERROR(apply_veskal_postfit_connection_changes(changed), "incr_util");
    EXPECT_FALSE(changed);
}

TEST_F(TavroFinalizeSupport, UnloadDeletesTheFacadeOnceAndAlwaysShutsTheEnginesDown) {
    open_run();
    // Without a facade at the start, the deletion expected below would have nothing to act on.
    ASSERT_NE(FMAIN_ENV::get_vpr_facade(), nullptr);
    tavro_unload_vpr();
    // The second call finds no facade, so it skips the deletion and the clearing but still shuts
    // down and resets. That makes four operations from the first call and two from the second.
    tavro_unload_vpr();
    EXPECT_EQ(FMAIN_ENV::get_vpr_facade(), nullptr);
    EXPECT_EQ(journal_operations(),
              (std::vector<std::string>{"FMAIN_VPR20K_FACADE::~FMAIN_VPR20K_FACADE", "FMAIN_ENV::clear_vpr_facade",
                                        "PTI_DEM::shutdown", "RAPID_RECOMPILE_OP::reset_hint_db", "PTI_DEM::shutdown",
                                        "RAPID_RECOMPILE_OP::reset_hint_db"}));
    EXPECT_EQ(debug_text(), "Unloading VPR.\nUnloading VPR.\n");
}

TEST_F(TavroFinalizeSupport, PostFitRefreshRunsWhatItsOptionsAskAndAnswersTheRetimingRun) {
    const struct {
        bool rtm_env;
        const char* refresh;     // tavro_enable_post_fit_dat_refresh
        const char* post_route;  // fitcc_enable_post_route_rtm
        bool retiming_fails;
        bool result;
        std::vector<std::string> steps;
    } cases[] = {
        {false, "on", "on", true, true, {}},
        {true, "", "", true, true, {}},
        {true, "on", "", false, true,
         {"FITCC_ENV::indicate_that_atom_netlist_is_modified", "FITCC_ENV::get_tdc_utility_or_create_if_necessary",
          "FITCC_TDC_UTILITY::request"}},
        {true, "off", "on", true, false, {"RTM_UTILITY::retime"}},
        {true, "on", "on", false, true,
         {"FITCC_ENV::indicate_that_atom_netlist_is_modified", "FITCC_ENV::get_tdc_utility_or_create_if_necessary",
          "FITCC_TDC_UTILITY::request", "RTM_UTILITY::retime"}},
    };
    for (const auto& c : cases) {
        cfg_set_value("tavro_enable_post_fit_dat_refresh", c.refresh);
        cfg_set_value("fitcc_enable_post_route_rtm", c.post_route);
        open_run();
        // The retiming run reads the design's snapshot.
        create_design_at_snapshot("final");
        TAVRO_RTM_ENV rtm_env;
        // The environment is given the address of a local of the loop body, so the run is closed
        // at the end of the body, before that object goes away.
        FITCC_ENV::get_env()->set_rtm_env(c.rtm_env ? &rtm_env : nullptr);
        if (c.retiming_fails) journal_script_failure("RTM_UTILITY::retime");
        EXPECT_EQ(TAVRO_EXPERT::get()->post_fit_dat_refresh(), c.result) << c.refresh << c.post_route;
        std::vector<std::string> steps;
        for (const std::string& operation : journal_operations())
            if (operation.rfind("FITCC_", 0) == 0 || operation == "RTM_UTILITY::retime") steps.push_back(operation);
        EXPECT_EQ(steps, c.steps) << c.refresh << c.post_route;
        tavro_close_run_and_reset_state();
    }
}

TEST_F(TavroFinalizeSupport, DanglingClockCleanupRunsOnlyForBaseFamily52UnderBothOptions) {
    const struct {
        DEV_FAMILY_ENUM family;
        const char* cleanup;     // tavro_perform_dangling_lpclk_routing_cleanup
        const char* large_pclks; // cclk_enable_large_pclks_in_khd_mode
        bool runs;
    } cases[] = {
        {DEV_FAMILY_PELKOR, "", "", true},
        {DEV_FAMILY_PELKOR, "off", "", false},
        {DEV_FAMILY_PELKOR, "", "off", false},
        {DEV_FAMILY_OBDANA, "on", "on", false},
        {DEV_FAMILY_HALVIK, "on", "on", false},
    };
    for (const auto& c : cases) {
        cfg_set_value("tavro_perform_dangling_lpclk_routing_cleanup", c.cleanup);
        cfg_set_value("cclk_enable_large_pclks_in_khd_mode", c.large_pclks);
        open_run(c.family);
        // A low-power clock buffer whose tree ends in a virtual leaf, which the clean-up erases.
        CDB_ATOM_NODE* clkbuf = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_CLKBUF, true);
        CUT_CLKBUF_UTIL::set_clock_type(clkbuf, CDB_CLKBUF_CLOCK_TYPE_LPCLK);
        facade.netlist.add_node(clkbuf);
        CDB_RE_ROUTING& routing = *TAVRO_EXPERT::get()->get_env()->get_chip_db_entry()->get_routing();
        CDB_RE_ROUTING_MODIFIER modifier(&routing, "test");
        // Gives the routing two live nodes, the source at the buffer's output and the virtual sink
        // below it. The clean-up leaves one, while a skipped clean-up leaves both.
        modifier.insert_virtual_sink(modifier.insert_source(clkbuf->get_preferred_oterm()));
        // The result is true whether or not the clean-up ran, so the journal, the node count and
        // the profile bin have to tell the cases apart.
        EXPECT_TRUE(TAVRO_EXPERT::get()->cleanup_dangling_lpclk_routing());
        EXPECT_EQ(journal_operations(), c.runs ? std::vector<std::string>{"FITCC_ENV::indicate_that_atom_netlist_is_modified"}
                                               : std::vector<std::string>{})
            << c.family << " " << c.cleanup << " " << c.large_pclks;
        EXPECT_EQ(routing.live_count(), c.runs ? 1u : 2u);
        const auto events = GEN_PROFILE_BINS::events();
        // The empty check protects the access to the first event. That event must be the
        // clean-up's own bin when it runs, and the bin must not come first when it is skipped.
        EXPECT_EQ(!events.empty() && events[0].name == "Cleanup Dangling Clock Routing" && events[0].category == "VPR - Other",
                  c.runs);
        tavro_close_run_and_reset_state();
    }
}

}  // namespace
