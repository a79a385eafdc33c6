// The finalize stage: the road of its suite calls per family and hold-repair mode, the timing
// netlist load, the incremental-recompile finish, its exits, failure reporting and the tainter
// option it switches off for the stage.
#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "comp/comp_rapid.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "db/db_cut_dev.h"
#include "db/db_u2b2_cdb.h"
#include "expert/tavro_expert_rtm_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "late_fixes/tavro_finalize_parasitics.h"
#include "postroute/tavro_finalize_support.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_journal_road.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// The router unload: the placer facade made at initialisation goes, then the engines.
const ROAD UNLOAD = {"FMAIN_VPR20K_FACADE::~FMAIN_VPR20K_FACADE", "FMAIN_ENV::clear_vpr_facade", "PTI_DEM::shutdown",
                     "RAPID_RECOMPILE_OP::reset_hint_db"};
const ROAD UNLOAD_AGAIN = {"PTI_DEM::shutdown", "RAPID_RECOMPILE_OP::reset_hint_db"};
const ROAD PREFIT_MODEL = {"FITCC_ENV::run_u2b2"};
// IRSPAR leaves no journal entry when the project does not ask for hold repair, only this line.
const std::string FINALIZE_IRSPAR_SKIPPED = "Skipping IRSPAR since OPTIMIZE_HOLD_TIMING != ALL_PATHS";
// The router run: the retiming utility with its resynthesis callback around the prelude (the
// netlist reuse utility's rules, wire LUTs constrained; the configuration clock on family 52) and
// the postlude.
ROAD run_vpr(DEV_FAMILY_ENUM family) {
    const ROAD prelude = {"FITCC_INCREMENTAL_UTILITY::is_empty_flow_enabled", "FITCC_INCREMENTAL_UTILITY::hide_locked_nodes",
                          "FITCC_INCREMENTAL_UTILITY::create_postfit_rcf", "FITCC_INCREMENTAL_UTILITY::save_rcf_for_retry",
                          "FITCC_DESIGN::destroy_all_softlocked_constraints", "FITCC_KHD_WIRELUT::constrain_wireluts"};
    return ROAD{"rtm_utility_factory", "RTM_UTILITY::set_post_route_resynthesis_callback"} + prelude +
           (family == DEV_FAMILY_PELKOR ? ROAD{"CCLK::init_pr"} : ROAD{}) +
           ROAD{"FITCC_ENV::set_re_crpr_status", "FITCC_INCREMENTAL_UTILITY::show_locked_nodes"};
}
// The SPAR preamble: routing pushed to the partitions (seen by its profile bin), the recompile
// reset, zipi routing on.
const ROAD ROUTE_FIXUP = ROAD{"RAPID_RECOMPILE_OP::reset_rapid_recompile_to_current",
                              "FITCC_ENV::enable_u2b2_routing", "FITCC_UNLOAD_WRAPPER::FITCC_UNLOAD_WRAPPER", "sta_dont_ie_if_changes_unsupported_by_increm_update",
                              "sta_mark_sccs_as_potentially_stale"} +
                         run_vpr(DEV_FAMILY_OBDANA) + ROAD{"FITCC_UNLOAD_WRAPPER::~FITCC_UNLOAD_WRAPPER"} +
                         UNLOAD +
                         ROAD{"FITCC_ENV::enable_u2b2_routing", "FITCC_ENV::indicate_that_atom_netlist_is_modified",
                              "sta_dont_ie_if_changes_unsupported_by_increm_update"};
const ROAD WIRELUT_BSYN = {"bsyn"};
const ROAD TIMING_REQUEST = {"FITCC_ENV::get_tdc_utility_or_create_if_necessary", "FITCC_TDC_UTILITY::request"};
// The time-borrowing optimisation of the post-finalize operations (its analysis-only variant): one
// analysis pass between the timing database's modes, after annotating its two setup corners again,
// since the route stage leaves the slow-cold one unloaded (and the hold fix unloads the models).
const ROAD POST_FINALIZE_OPS_TAIL = {
    "STA_DB_MGR::set_mode", "PTI_DELAY_ANNOTATOR::start", "PTI_DELAY_ANNOTATOR::start", "STA_DB_MGR::set_mode", "FITCC_ENV::run_u2b2_postfit", "A2C_DIRECTIVE_GENERATOR::generate", "U2B2_CHECK_OP::work",
    "FITCC_KHD_PR_UTILITY::get_existing_instance", "FITCC_KHD_PR_UTILITY::post_fit_step",
    "FITCC_KHD_PR_UTILITY::post_fit_step", "FITCC_KHD_PR_UTILITY::post_fit_step",
    "FITCC_KHD_PR_UTILITY::post_fit_step", "FITCC_KHD_PR_UTILITY::post_fit_step",
    "FITCC_DESIGN_HASH_UTILITY::apply_design_hash", "FITCC_DESIGN::set_post_fit_atom_bit_info",
    "FITCC_ASD_UTILITY::get_instance", "FITCC_ASD_UTILITY::post_fit_step", "CDB_CHIP_DB_ENTRY::get_pwr_tile_setting_info",
    "CDB_PWR_TILE_SETTING_INFO::set_used_tiles", "FITCC_ASD_UTILITY::post_fit_step", "FITCC_ASD_UTILITY::destroy",
    "FITCC_ENV::get_tracemark", "TRACEMARK::update_oterm_hdb_instance_tappable_flags", "TRACEMARK::is_save_to_database",
    "TRACEMARK::save_tracemark_required_info", "FITCC_KHD_WIRELUT::backannotate_wireluts",
    "FITCC_RAPID_RECOMPILE_UTILITY::cache_routing_preservation"};
// IRSPAR's change manager, made when the hold repair runs.
const ROAD IRSPAR_CHANGE_MANAGER = {"VCM::VCM", "VCM::set_implement_sta_option"};
// The final placement checks come after these; the stage ends with the fitter status.
const ROAD FINAL_CHECKS = {"CUT_ATOM_UTIL::check_preserved_ffs_from_rtl"};
// The parasitic hold fix, as one step of a road.
const ROAD HOLD_FIX = {"(parasitic hold fix)"};

struct TavroFinalize : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};
    U2B2_PORT_MAP_DB port_maps;
    TAVRO_RTM_ENV rtm_env;

    // A design at its final snapshot on a small device of the family, with the retimer on.
    void open_run(DEV_FAMILY_ENUM family) {
        cfg_set_on("debug_msg");
        facade.set_device_family(family);
        create_design_at_snapshot("final");
        make_small_device_current(family);
        load_chip_bundle(&facade.netlist, &port_maps);
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        FITCC_ENV::get_env()->set_rtm_env(&rtm_env);
        // The timing utility is the one the route stage leaves after placement, with no call of an
        // earlier case scripted to fail.
        journal_clear();
        ASSERT_TRUE(FMAIN_ENV::get_vpr_facade()->run_vpr(true));
        ASSERT_TRUE(tavro_route()) << debug_text();
        journal_clear();
        GEN_PROFILE_BINS::reset();
        msg_get_default_report()->clear();
        msg_clear_debug_lines();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }

    static bool posted(const std::string& id_name) {
        for (const MSG_RECORD& record : msg_get_default_report()->records())
            if (record.id_name == id_name) return true;
        return false;
    }
    static void probe_flow_answers(const std::string& result) {
        Tcl_Interp* interp = atcl_get_interpreter();
        ASSERT_EQ(atcl_tcl_eval(interp, "load_package eco_advanced", true), TCL_OK);
        const std::string set = atcl_merge_command({"set", "::eco_advanced::veskal_fitter_flow_result", result});
        ASSERT_EQ(atcl_tcl_eval(interp, set.c_str(), true), TCL_OK);
    }
    static bool contains(const ROAD& road, const std::string& operation) {
        return std::find(road.begin(), road.end(), operation) != road.end();
    }
    static bool hold_fix_ran() {
        const auto events = GEN_PROFILE_BINS::events();
        return std::any_of(events.begin(), events.end(),
                           [](const GEN_PROFILE_EVENT& e) { return e.name == "TAVRO_EXPERT::do_post_finalize_hold_fixing"; });
    }
    // The road with the hold fix's own calls, which depend on the corners and failures met, as
    // one step named HOLD_FIX: from where the expected road names it up to the TBFF step's first
    // analyser mode after it.
    static ROAD with_hold_fix_as_one_step(const ROAD& road, const ROAD& expected) {
        const auto marker = std::find(expected.begin(), expected.end(), HOLD_FIX.front());
        const size_t start = static_cast<size_t>(marker - expected.begin());
        if (marker == expected.end() || road.size() < start) return road;
        const auto tbff = std::find(road.begin() + static_cast<std::ptrdiff_t>(start), road.end(), POST_FINALIZE_OPS_TAIL.front());
        return ROAD(road.begin(), road.begin() + static_cast<std::ptrdiff_t>(start)) + HOLD_FIX + ROAD(tbff, road.end());
    }
};

TEST_F(TavroFinalize, RunsTheRoadOfItsFamilyAndHoldRepairMode) {
    const struct {
        DEV_FAMILY_ENUM family;
        const char* irspar;  // tavro_finalize_irspar
        ROAD road;
    } cases[] = {
        // Zipi family: probe flow (Tcl), IRSPAR in its first mode, then post-route physical synthesis.
        {DEV_FAMILY_OBDANA, "", PREFIT_MODEL + IRSPAR_CHANGE_MANAGER + WIRELUT_BSYN + ROAD{"FITCC_ENV::enable_u2b2_routing"} + UNLOAD +
                                    HOLD_FIX + POST_FINALIZE_OPS_TAIL + FINAL_CHECKS},
        // IRSPAR off: the suite's route fix-up with its own unload; the later unload finds no facade.
        // The fix-up taints the netlist: the timing utility is brought in line before physical synthesis.
        {DEV_FAMILY_OBDANA, "off", PREFIT_MODEL + ROUTE_FIXUP + TIMING_REQUEST + WIRELUT_BSYN + ROAD{"FITCC_ENV::enable_u2b2_routing"} +
                                       UNLOAD_AGAIN + HOLD_FIX + POST_FINALIZE_OPS_TAIL +
                                       FINAL_CHECKS},
        // Another family: the suite's finalize instead of the probe flow; no hold repair at all.
        // The route stage leaves it no timing utility: it loads one first.
        {DEV_FAMILY_PELKOR, "", PREFIT_MODEL + TIMING_REQUEST + run_vpr(DEV_FAMILY_PELKOR) + WIRELUT_BSYN +
                                    UNLOAD + POST_FINALIZE_OPS_TAIL + FINAL_CHECKS},
        {DEV_FAMILY_PELKOR, "off", PREFIT_MODEL + TIMING_REQUEST + run_vpr(DEV_FAMILY_PELKOR) + WIRELUT_BSYN +
                                       UNLOAD + POST_FINALIZE_OPS_TAIL + FINAL_CHECKS},
    };
    for (const auto& c : cases) {
        cfg_set_value("tavro_finalize_irspar", c.irspar);
        open_run(c.family);
        EXPECT_TRUE(tavro_finalize()) << c.family << " " << c.irspar;
        const ROAD road = with_hold_fix_as_one_step(journal_operations(), c.road);
        EXPECT_EQ(hold_fix_ran(), contains(c.road, HOLD_FIX.front())) << c.family << " " << c.irspar;
        ASSERT_GE(road.size(), c.road.size());
        EXPECT_EQ(ROAD(road.begin(), road.begin() + c.road.size()), c.road) << c.family << " " << c.irspar;
        EXPECT_EQ(road.back(), "FITCC_ENV::report_fitter_status");
        EXPECT_EQ(profile_bin_opened("rudi_push_routing_to_partitions"), contains(c.road, ROUTE_FIXUP.front()))
            << c.family << " " << c.irspar;
        EXPECT_TRUE(posted("ITAVRO_FITTER_POST_OPERATION_END"));
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
        const bool irspar = c.family == DEV_FAMILY_OBDANA && std::string(c.irspar) != "off";
        EXPECT_EQ(debug_text().find(FINALIZE_IRSPAR_SKIPPED) != std::string::npos, irspar) << c.family << " " << c.irspar;
        tavro_close_run_and_reset_state();
    }
}

// The gate forced open after a route stage that left no timing utility (or one in line with the
// netlist): the route fix-up or IRSPAR runs on a timing utility that reflects the netlist.
TEST_F(TavroFinalize, WithTheRepairGateForcedOpenTheHoldRepairRunsAfterTheRouteStage) {
    for (DEV_FAMILY_ENUM family : {DEV_FAMILY_OBDANA, DEV_FAMILY_PELKOR}) {
        for (const char* irspar : {"on", "off"}) {
            const std::string label = std::to_string(family) + " IRSPAR " + irspar;
            cfg_set_on("tavro_force_run_spar_and_parasitics");
            cfg_set_value("tavro_finalize_irspar", irspar);
            open_run(family);
            EXPECT_TRUE(tavro_finalize()) << label;
            const ROAD road = journal_operations();
            EXPECT_EQ(debug_text().find(FINALIZE_IRSPAR_SKIPPED) != std::string::npos, std::string(irspar) == "on") << label;
            EXPECT_EQ(contains(road, "FITCC_UNLOAD_WRAPPER::FITCC_UNLOAD_WRAPPER"), std::string(irspar) == "off") << label;
            tavro_close_run_and_reset_state();
        }
    }
}

TEST_F(TavroFinalize, PassesTheModesAndFlagsOfEachCall) {
    cfg_set_value("tavro_finalize_irspar", "off");
    open_run(DEV_FAMILY_OBDANA);
    ASSERT_TRUE(tavro_finalize());
    const std::vector<JOURNAL_ENTRY> expected = {
        {"FITCC_UNLOAD_WRAPPER::FITCC_UNLOAD_WRAPPER", "2"},
        {"sta_dont_ie_if_changes_unsupported_by_increm_update", "true"},
        {"FITCC_INCREMENTAL_UTILITY::show_locked_nodes", "true, false"},
        {"sta_dont_ie_if_changes_unsupported_by_increm_update", "false"},
        {"FITCC_RAPID_RECOMPILE_UTILITY::cache_routing_preservation", "true"},
        {"CUT_ATOM_UTIL::check_preserved_ffs_from_rtl", "End of Finalize 0"},
        {"FITCC_ENV::report_fitter_status", "100, 2"},
    };
    const std::vector<JOURNAL_ENTRY> all = journal_entries();
    for (const JOURNAL_ENTRY& entry : expected)
        EXPECT_NE(std::find(all.begin(), all.end(), entry), all.end()) << entry.operation << " " << entry.arguments;
    EXPECT_NE(journal_entries_starting_with("bsyn").at(0).arguments.find("strategy=64 options=0,0,0,0,0,1"),
              std::string::npos);
}

TEST_F(TavroFinalize, AFailedStepEndsWithTheErrorLineAndAFalseResult) {
    const struct {
        DEV_FAMILY_ENUM family;
        const char* failing;       // a journal operation scripted to fail, or ""
        const char* probe_result;  // the probe flow's answer, or ""
        const char* ini;           // an INI option switched on, or ""
        bool post_finalize_ops_run;
    } cases[] = {
        {DEV_FAMILY_PELKOR, "FITCC_KHD_WIRELUT::constrain_wireluts", "", "", false},
        {DEV_FAMILY_OBDANA, "", "0", "", false},
        {DEV_FAMILY_OBDANA, "", "not a number", "", false},
        {DEV_FAMILY_PELKOR, "RTM_UTILITY::retime", "", "fitcc_enable_post_route_rtm", true},
        {DEV_FAMILY_PELKOR, "FRAMS::check_ob_rblk_ce_synchronizer_chain", "", "tavro_frams_check_rblk_ce_insertion", true},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.failing) + c.probe_result + c.ini;
        if (*c.ini) cfg_set_on(c.ini);
        open_run(c.family);
        if (*c.failing) journal_script_failure(c.failing);
        if (*c.probe_result) probe_flow_answers(c.probe_result);
        EXPECT_FALSE(tavro_finalize()) << label;
        const ROAD road = journal_operations();
        EXPECT_NE(debug_text().find("Error - An error occured during TAVRO_EXPERT::finalize()"), std::string::npos) << label;
        EXPECT_FALSE(contains(road, "FITCC_ENV::report_fitter_status")) << label;
        EXPECT_EQ(profile_bin_opened("tavro_optimize_tbff"), c.post_finalize_ops_run) << label;
        EXPECT_TRUE(contains(road, "CUT_ATOM_UTIL::check_preserved_ffs_from_rtl")) << label;
        EXPECT_TRUE(posted("ITAVRO_FITTER_POST_OPERATION_END")) << label;
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced()) << label;
        tavro_close_run_and_reset_state();
    }
}

// The stage switches automatic tainting off while it runs and leaves the option as it found it,
// whether it succeeds, fails or stops on an internal error.
TEST_F(TavroFinalize, LeavesTheTainterOptionAsItFoundIt) {
    enum OUTCOME { SUCCESS, FAILURE, INTERNAL_ERROR };
    for (const char* before : {"", "on", "off"}) {
        for (OUTCOME outcome : {SUCCESS, FAILURE, INTERNAL_ERROR}) {
            const std::string label = std::string("before '") + before + "' outcome " + std::to_string(outcome);
            cfg_set_value("tdc_use_auto_tainter", before);
            open_run(DEV_FAMILY_PELKOR);
            if (outcome == FAILURE) journal_script_failure("FITCC_KHD_WIRELUT::constrain_wireluts");
            if (outcome == INTERNAL_ERROR) {
                journal_script_failure("FITCC_KHD_PR_UTILITY::get_existing_instance");
                std::string during_stage;
                MSG_INTERNAL_ERROR::set_report_listener(
                    [&](const MSG_INTERNAL_ERROR_ABORT&) { during_stage = cfg_get_value("tdc_use_auto_tainter"); });
                EXPECT_INTERNAL_ERROR(tavro_finalize(), "pr_util");
                MSG_INTERNAL_ERROR::set_report_listener(nullptr);
                EXPECT_EQ(during_stage, "off") << label;
            } else {
                EXPECT_EQ(tavro_finalize(), outcome == SUCCESS) << label;
            }
            EXPECT_EQ(cfg_is_set("tdc_use_auto_tainter"), *before != '\0') << label;
            EXPECT_EQ(cfg_get_value("tdc_use_auto_tainter"), before) << label;
            tavro_close_run_and_reset_state();
        }
    }
}

TEST_F(TavroFinalize, WithTheTainterSwitchKeptTheOptionIsNotTouched) {
    cfg_set_off("tdc_turn_off_auto_tainter_for_finalize");
    cfg_set_on("tdc_use_auto_tainter");
    open_run(DEV_FAMILY_PELKOR);
    journal_script_failure("FITCC_KHD_PR_UTILITY::get_existing_instance");
    std::string during_stage;
    MSG_INTERNAL_ERROR::set_report_listener(
        [&](const MSG_INTERNAL_ERROR_ABORT&) { during_stage = cfg_get_value("tdc_use_auto_tainter"); });
    EXPECT_INTERNAL_ERROR(tavro_finalize(), "pr_util");
    MSG_INTERNAL_ERROR::set_report_listener(nullptr);
    EXPECT_EQ(during_stage, "on");
}

// The two early exits come before the tainter switch and the stage's work.
TEST_F(TavroFinalize, SkipAndFastForwardEmulationExitEarly) {
    const struct {
        const char* ini;  // switched on
        bool fast_forward_emulate;
        const char* snapshot;
        bool whole_stage;
        const char* debug_line;  // printed, or ""
        bool warns;              // the fast-forward emulation warning is posted
    } cases[] = {
        {"skip_finalize", false, "final", false, "Skipping finalize stage", false},
        {"", true, "final", false, "", true},
        {"", true, "retimed", false, "", true},
        {"", true, "routed", true, "", false},
    };
    for (const auto& c : cases) {
        if (*c.ini) cfg_set_on(c.ini);
        cfg_set_on("tdc_use_auto_tainter");
        open_run(DEV_FAMILY_PELKOR);
        cut_dev_zipi_settings().fast_forward_emulate = c.fast_forward_emulate;
        KHD_ROOT::get()->get_design("")->get_state()->get_kdb_state().get_current_snapshot().m_name = c.snapshot;
        TAVRO_FINALIZE_PARASITICS::has_written_out_tdb = true;
        EXPECT_TRUE(tavro_finalize()) << c.ini << c.snapshot;
        EXPECT_FALSE(TAVRO_FINALIZE_PARASITICS::has_written_out_tdb);
        EXPECT_EQ(contains(journal_operations(), "FITCC_ENV::report_fitter_status"), c.whole_stage) << c.ini << c.snapshot;
        if (*c.debug_line) {
            EXPECT_NE(debug_text().find(c.debug_line), std::string::npos);
        }
        EXPECT_EQ(posted("WTAVRO_TAVRO_SURGE_RETIMER_FAST_FORWARD_EMULATE_NO_FINALIZE"), c.warns) << c.snapshot;
        EXPECT_EQ(cfg_get_value("tdc_use_auto_tainter"), "on");
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
        tavro_close_run_and_reset_state();
    }
}

// Without a timing utility the stage reads the snapshot's timing netlist when it can (or builds
// it), with the corners up front when asked.
TEST_F(TavroFinalize, LoadsTheTimingNetlistWhenNoUtilityExists) {
    const std::string MODEL_PATH = "db//top/final/DEFAULT/0/timing_netlist";
    const std::string READ_CORNERS = "2, 3, [2_slow_900mv_100c MIN_fast_900mv_0c 2_slow_900mv_0c], false, false, true, true, null, false, false";
    const std::string READ = "2, 3, [], false, false, true, true, null, false, false";
    const std::string BUILD = "0, 3, [], false, false, false, false, null, false, false";
    const std::string BUILD_CORNERS = "0, 3, [2_slow_900mv_100c MIN_fast_900mv_0c 2_slow_900mv_0c], false, false, false, false, null, false, false";
    const struct {
        DEV_FAMILY_ENUM family;
        const char* ini;  // switched on, or ""
        bool model_committed;
        bool top_modifiable;
        std::string request;
    } cases[] = {
        {DEV_FAMILY_PELKOR, "", false, true, BUILD},
        {DEV_FAMILY_PELKOR, "tavro_finalize_load_corners_upfront", false, true, BUILD_CORNERS},
        {DEV_FAMILY_PELKOR, "", true, true, READ},
        {DEV_FAMILY_PELKOR, "", true, false, BUILD},
        {DEV_FAMILY_PELKOR, "tavro_force_run_spar_and_parasitics", false, true, READ},
        {DEV_FAMILY_OBDANA, "", false, true, READ_CORNERS},
        {DEV_FAMILY_OBDANA, "", false, false, BUILD_CORNERS},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.family) + " " + c.ini + (c.model_committed ? " model" : "") +
                                  (c.top_modifiable ? "" : " read-only");
        if (*c.ini) cfg_set_on(c.ini);
        open_run(c.family);
        KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
        auto* netlist = new CDB_ATOM_NETLIST("top");
        netlist->set_modifiable(c.top_modifiable);
        design->create_partition("top", nullptr, nullptr, netlist);
        if (c.model_committed) {
            CDB_ATOM_KDB_MODEL model(new CDB_ATOM_NETLIST("timing"));
            model.set_path(KDB_PATH({"db", "", "top", "final", "DEFAULT", "0", "timing_netlist"}));
            bool ok = false;
            design->get_kdb()->commit_model(&model, ok);
            ASSERT_TRUE(ok);
        }
        FITCC_ENV::get_env()->delete_tdc_utility_completely();
        journal_clear();
        EXPECT_TRUE(tavro_finalize()) << label;
        const auto requests = journal_entries_starting_with("FITCC_ENV::get_tdc_utility_or_create_if_necessary");
        ASSERT_FALSE(requests.empty()) << label;
        EXPECT_EQ(requests[0].arguments, c.request) << label;
        EXPECT_EQ(debug_text().find("Checking for timing model at " + MODEL_PATH) != std::string::npos, c.top_modifiable)
            << label;
        tavro_close_run_and_reset_state();
    }
}

// An incremental recompile whose partitions all skip routing and retiming finishes in finalize:
// probe changes, then the router (or the ECO re-route) and the repopulation.
TEST_F(TavroFinalize, FinishesAnIncrementalRecompileThatSkippedRouting) {
    const ROAD APPLY = {"FITCC_INCREMENTAL_UTILITY::process_postfit_veskal_assignments_if_necessary"};
    // Then the merge, the overrides and the repopulation, which reach the retiming engine (the
    // netlist has no zipi register to merge or repopulate).
    auto router = [](DEV_FAMILY_ENUM family) {
        return run_vpr(family) + ROAD{"rtm_utility_factory", "RTM_UTILITY::apply_constraint_overrides", "rtm_utility_factory"};
    };
    const struct {
        DEV_FAMILY_ENUM family;
        const char* ini;  // switched on ("name") or off ("-name"), or ""
        std::set<int> skippable;
        ROAD road;  // up to the prefit model
    } cases[] = {
        {DEV_FAMILY_PELKOR, "", {9, 10}, APPLY + router(DEV_FAMILY_PELKOR)},
        {DEV_FAMILY_PELKOR, "", {9}, {}},
        // The ECO re-route (which taints what it routes) instead of the router.
        {DEV_FAMILY_PELKOR, "rr_finalize_use_ir", {9, 10},
         APPLY + ROAD{"HYDRA::INCREMENTAL_ROUTER::INCREMENTAL_ROUTER", "HYDRA::INCREMENTAL_ROUTER::route_all_new_connections",
                      "HYDRA::INCREMENTAL_ROUTER::commit", "FITCC_ENV::indicate_that_atom_netlist_is_modified"}},
        {DEV_FAMILY_PELKOR, "-rr_finalize_nochange_run_router", {9, 10}, APPLY},
        {DEV_FAMILY_PELKOR, "tavro_force_disable_rr_skip_to_finalize_flow", {9, 10}, {}},
        {DEV_FAMILY_OBDANA, "", {9, 10}, {}},
        {DEV_FAMILY_OBDANA, "rr_legacy_postfit_veskal", {9, 10}, APPLY + router(DEV_FAMILY_OBDANA)},
    };
    for (const auto& c : cases) {
        const std::string ini = c.ini;
        if (!ini.empty()) ini[0] == '-' ? cfg_set_off(ini.substr(1)) : cfg_set_on(ini);
        open_run(c.family);
        rapid_recompile_settings().user_flow = true;
        rapid_recompile_settings().skippable_snapshots = c.skippable;
        EXPECT_TRUE(tavro_finalize()) << ini;
        ROAD road = journal_operations();
        const auto prefit = std::find(road.begin(), road.end(), "FITCC_ENV::run_u2b2");
        ASSERT_NE(prefit, road.end());
        road.erase(prefit, road.end());
        EXPECT_EQ(road, c.road) << c.family << " " << ini;
        tavro_close_run_and_reset_state();
    }
}

// In that flow the route fix-up, the repopulation after it and physical synthesis are skipped.
TEST_F(TavroFinalize, IncrementalRecompileFinishSkipsTheFixupAndPhysicalSynthesis) {
    cfg_set_off("tavro_finalize_irspar");
    cfg_set_on("rr_legacy_postfit_veskal");
    open_run(DEV_FAMILY_OBDANA);
    rapid_recompile_settings().user_flow = true;
    rapid_recompile_settings().skippable_snapshots = {9, 10};
    rapid_recompile_settings().spar_modified_atom_ids = {1};
    GEN_PROFILE_BINS::reset();
    EXPECT_TRUE(tavro_finalize());
    const ROAD road = journal_operations();
    for (const char* skipped : {"spar_preamble", "bsyn"}) EXPECT_EQ(std::count(road.begin(), road.end(), skipped), 0) << skipped;
    const std::vector<GEN_PROFILE_EVENT> bins = GEN_PROFILE_BINS::events();
    EXPECT_EQ(std::count_if(bins.begin(), bins.end(),
                            [](const GEN_PROFILE_EVENT& e) {
                                return e.kind == GEN_PROFILE_EVENT::OPEN && e.name == "retimer_merge_zipis";
                            }),
              1)
        << "the merge of the re-route only";
    EXPECT_NE(debug_text().find("Skipping Post-SPAR repop for Duzez Evareviro Finalize Flow!"), std::string::npos);
}

// The time-borrowing flow of zipi families with the retimer on runs the programmable clock skew
// with the operation its option chooses.
TEST_F(TavroFinalize, RunsTheTimeBorrowingFlowWhenAsked) {
    const struct {
        DEV_FAMILY_ENUM family;
        const char* tborrow;  // tavro_finalize_enable_tborrow_flow
        const char* by_ini;   // tavro_hv_tbff_set_by_ini
        std::vector<JOURNAL_ENTRY> work;
    } cases[] = {
        {DEV_FAMILY_OBDANA, "", "", {}},
        {DEV_FAMILY_OBDANA, "on", "", {{"FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work", "3"}}},
        {DEV_FAMILY_OBDANA, "on", "on", {{"FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work", "0"}}},
        {DEV_FAMILY_PELKOR, "on", "on", {}},
    };
    for (const auto& c : cases) {
        cfg_set_value("tavro_finalize_enable_tborrow_flow", c.tborrow);
        cfg_set_value("tavro_hv_tbff_set_by_ini", c.by_ini);
        open_run(c.family);
        EXPECT_TRUE(tavro_finalize());
        EXPECT_EQ(journal_entries_starting_with("FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work"), c.work)
            << c.family << " " << c.tborrow << " " << c.by_ini;
        tavro_close_run_and_reset_state();
    }
}

TEST_F(TavroFinalize, WithoutARunTheExportIsTheInternalErrorOfTheStageDriver) {
    EXPECT_INTERNAL_ERROR(tavro_finalize(), "exists()");
}

}  // namespace
