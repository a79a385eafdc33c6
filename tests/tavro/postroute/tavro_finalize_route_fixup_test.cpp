// The suite's route fix-up inside finalize (IRSPAR off): the fix-up run, the timing netlist read
// after an incremental fix-up, the repopulation choices, the taints and the ending rebuild.
#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "comp/comp_rapid.h"
#include "db/db_cut_dev.h"
#include "expert/tavro_expert.h"
#include "postroute/tavro_finalize_route_fixup.h"
#include "postroute/tavro_finalize_support.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_journal_road.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Opening a run is a helper rather than SetUp because the tests set options before it and open
// several runs in one body. Each test then drives the fix-up through run_fixup and reads the
// outcome from the journal, the debug text or the disk.
struct TavroFinalizeRouteFixup : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};

    void open_run() {
        cfg_set_on("debug_msg");
        create_design_at_snapshot("final");
        make_small_device_current(DEV_FAMILY_OBDANA);
        // A failed ASSERT here returns from open_run alone; the calling test goes on, so later
        // failures may only be consequences of this one.
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        // Routing left a timing utility that reflects the netlist.
        tavro_request_tdc(FITCC_ENV::get_env(), FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, 5, TAVRO_TDC_PLAIN);
        // Drops what opening the run recorded, so that the tests compare operations of the fix-up
        // and not of the set-up.
        journal_clear();
        msg_clear_debug_lines();
    }
    // Tests that loop over cases also close each run themselves, so this runs once more with the
    // last run already closed and the reset has to tolerate that.
    void TearDown() override { tavro_close_run_and_reset_state(); }
    // The expert is looked up at call time, so a run must be open. The result tells whether the
    // fix-up succeeded; full_dat_done is a separate output, which is written on failure too.
    static bool run_fixup(bool rr_flow, bool& full_dat_done) {
        return tavro_finalize_route_fixup(*TAVRO_EXPERT::get(), rr_flow, full_dat_done);
    }
};

// What follows the fix-up run and the router unload, by the incremental-recompile settings.
TEST_F(TavroFinalizeRouteFixup, AfterTheFixupFollowsTheRepopulationAndTaintsThatApply) {
    // The two endings differ in one step: only the non-incremental one marks the atom netlist as
    // modified.
    const ROAD AFTER_NOT_INCREMENTAL = {"FITCC_ENV::enable_u2b2_routing", "FITCC_ENV::indicate_that_atom_netlist_is_modified",
                                       "sta_dont_ie_if_changes_unsupported_by_increm_update"};
    const ROAD AFTER_INCREMENTAL = {"FITCC_ENV::enable_u2b2_routing", "sta_dont_ie_if_changes_unsupported_by_increm_update"};
    // The utility not in the final interface mode is rebuilt from the snapshot.
    const ROAD REREAD = {"FITCC_TDC_UTILITY::get_tapi_mode", "FITCC_ENV::delete_tdc_utility_completely",
                         "TDB_MANAGER::read_tdb_netlist_from_disk", "FITCC_ENV::enable_u2b2_routing",
                         "FITCC_ENV::get_tdc_utility_or_create_if_necessary", "FITCC_TDC_UTILITY::request"};
    // The merge finds no zipi register; the repopulation makes its retiming utility and finds none either.
    const ROAD REPOP = {"rtm_utility_factory"};
    // Each row gives the settings and the exact operations expected after the router unload. A
    // modified atom brings in the repopulation (row 2), switching that off leaves a clock routing
    // commit in its place (row 3), and switching off the global taint removes the netlist-modified
    // step (row 4). In the incremental rows, mode 0 leads to the reread, so U2B2 routing is
    // enabled twice, while mode 3 keeps the utility.
    const struct {
        bool incremental;
        const char* tapi_mode;  // the utility's interface mode
        bool atoms_modified;
        const char* ini;        // switched off, or ""
        bool full_dat_done;
        ROAD after_unload;
    } cases[] = {
        {false, "0", false, "", true, AFTER_NOT_INCREMENTAL},
        {false, "0", true, "", true, REPOP + AFTER_NOT_INCREMENTAL},
        {false, "0", true, "tavro_finalize_run_repop", true, ROAD{"LCHIP_ZIPI_MANAGER::commit_clock_routing"} + AFTER_NOT_INCREMENTAL},
        {false, "0", true, "fit_post_retimer_global_taint", true, REPOP + ROAD{"FITCC_ENV::enable_u2b2_routing",
                                                                               "sta_dont_ie_if_changes_unsupported_by_increm_update"}},
        {true, "0", false, "", false, REREAD + AFTER_INCREMENTAL},
        {true, "3", false, "", false, ROAD{"FITCC_TDC_UTILITY::get_tapi_mode"} + AFTER_INCREMENTAL},
    };
    for (const auto& c : cases) {
        // Row 4 expects the repopulation that row 3 switched off, so the reset at the end of each
        // pass must also restore the options.
        if (*c.ini) cfg_set_off(c.ini);
        open_run();
        rapid_recompile_settings().post_spar_incremental_dat = c.incremental;
        if (c.atoms_modified) rapid_recompile_settings().spar_modified_atom_ids = {7};
        journal_script_value("FITCC_TDC_UTILITY::get_tapi_mode", c.tapi_mode);
        // Starts at the opposite of the expected value, so the check below fails if the fix-up
        // leaves the output unwritten.
        bool full_dat_done = !c.full_dat_done;
        EXPECT_TRUE(run_fixup(false, full_dat_done));
        EXPECT_EQ(full_dat_done, c.full_dat_done);
        // The incremental path must have used up its taints by the time it returns; a leftover
        // atom id would show here.
        if (c.incremental) {
            EXPECT_TRUE(tdc_get_atom_netlist_taint_manager()->get_tainted_atom_ids().empty());
        }
        ROAD road = journal_operations();
        // The hint database reset marks the end of the unload. Everything after its first
        // occurrence is compared in order and in full, so an extra step fails as well as a missing
        // one. The assertion keeps unload + 1 from stepping past the end.
        const auto unload = std::find(road.begin(), road.end(), "RAPID_RECOMPILE_OP::reset_hint_db");
        ASSERT_NE(unload, road.end());
        EXPECT_EQ(ROAD(unload + 1, road.end()), c.after_unload) << c.incremental << c.tapi_mode << c.atoms_modified << c.ini;
        // The message is expected in rows 1, 5 and 6. Row 3 has a modified atom and is skipped by
        // its switch instead, so it must not claim that there were no changes.
        EXPECT_EQ(debug_text().find("Skipping Post-SPAR repop due to no SPaR changes") != std::string::npos,
                  !c.atoms_modified && !*c.ini);
        tavro_close_run_and_reset_state();
    }
}

// A failure returns false, yet full_dat_done still becomes true and the closing steps still run,
// down to the rebuild asked for by the option.
TEST_F(TavroFinalizeRouteFixup, AFailedFixupSkipsToTheTimeMessageAndTheEndingRebuild) {
    cfg_set_on("fit_spar_ending_tdb_rebuild");
    open_run();
    journal_script_failure("FITCC_KHD_WIRELUT::constrain_wireluts");
    bool full_dat_done = false;
    EXPECT_FALSE(run_fixup(false, full_dat_done));
    EXPECT_TRUE(full_dat_done);
    const ROAD road = journal_operations();
    // Only the last five operations are compared, because the steps before the failure are not the
    // subject here.
    EXPECT_EQ(ROAD(road.end() - 5, road.end()),
              (ROAD{"FITCC_INCREMENTAL_UTILITY::show_locked_nodes", "FITCC_UNLOAD_WRAPPER::~FITCC_UNLOAD_WRAPPER",
                    "FITCC_ENV::get_tdc_utility_or_create_if_necessary", "FITCC_TDC_UTILITY::request",
                    "CMP_FACADE::notify_timing_netlist_rebuilt"}));
    // The road holds operation names without arguments, so the flag passed with the notification
    // is checked on the journal entry itself.
    EXPECT_EQ(journal_entries().back(), (JOURNAL_ENTRY{"CMP_FACADE::notify_timing_netlist_rebuilt", "true"}));
}

TEST_F(TavroFinalizeRouteFixup, TheFixupNeedsATimingUtilityThatReflectsTheNetlist) {
    open_run();
    // open_run leaves a utility that matches the netlist; reporting a modification makes it stale,
    // which breaks the precondition named in the expected error.
    FITCC_ENV::get_env()->indicate_that_atom_netlist_is_modified();
    bool full_dat_done = false;
    EXPECT_INTERNAL_ERROR(run_fixup(false, full_dat_done), "m_env->tdc_utility_reflects_atom_netlist_exactly()");
}

// Either the rr_flow argument or the switched-off option suppresses the run on its own. The router
// shutdown must still happen exactly once and the call still succeeds.
TEST_F(TavroFinalizeRouteFixup, WithoutTheFixupRunTheRestStillRuns) {
    const struct {
        bool rr_flow;
        const char* run_spar;  // tavro_finalize_run_spar
    } cases[] = {{true, ""}, {false, "off"}};
    for (const auto& c : cases) {
        cfg_set_value("tavro_finalize_run_spar", c.run_spar);
        open_run();
        bool full_dat_done = false;
        EXPECT_TRUE(run_fixup(c.rr_flow, full_dat_done));
        const ROAD road = journal_operations();
        EXPECT_EQ(std::count(road.begin(), road.end(), "spar_preamble"), 0);
        EXPECT_EQ(std::count(road.begin(), road.end(), "TAVRO_EXPERT::vpr_prelude"), 0);
        EXPECT_EQ(std::count(road.begin(), road.end(), "PTI_DEM::shutdown"), 1);
        EXPECT_TRUE(full_dat_done);
        tavro_close_run_and_reset_state();
    }
}

TEST_F(TavroFinalizeRouteFixup, DumpsTheNetlistAndRoutingAfterTheFixupWhenAsked) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tavro_post_spar_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    facade.set_dump_path_base((folder / "design").string());  // the routing dump goes beside it
    const struct {
        const char* atmx;     // tavro_dump_post_spar_atmx
        const char* routing;  // tavro_dump_post_spar_routing
    } cases[] = {{"", ""}, {"on", ""}, {"", "on"}};
    for (const auto& c : cases) {
        cfg_set_value("tavro_dump_post_spar_atmx", c.atmx);
        cfg_set_value("tavro_dump_post_spar_routing", c.routing);
        open_run();
        bool full_dat_done = false;
        EXPECT_TRUE(run_fixup(false, full_dat_done));
        // The netlist dump is checked through its journal entry and the routing dump through a
        // file on disk. With the netlist option unset the expected list is empty, so an
        // unrequested dump fails too.
        std::vector<JOURNAL_ENTRY> atm_dumps;
        if (*c.atmx) atm_dumps.push_back({"FITCC_DESIGN::dump_current_atom_netlist_to_atm_file",
                                          (folder / "design.post_spar.atm").string()});
        EXPECT_EQ(journal_entries_starting_with("FITCC_DESIGN::dump_current_atom_netlist_to_atm_file"), atm_dumps);
        EXPECT_EQ(std::filesystem::exists(folder / "post_spar_routing.echo"), *c.routing != '\0');
        // A file left from one case would satisfy the existence check of the next. Removing a file
        // that does not exist is not an error.
        std::filesystem::remove(folder / "post_spar_routing.echo");
        tavro_close_run_and_reset_state();
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
