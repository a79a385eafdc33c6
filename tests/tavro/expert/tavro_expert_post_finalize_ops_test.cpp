// The post-finalize operations: nothing on a failed stage, the flow-dependent steps, the
// partition conversion and the internal errors of missing suite objects.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "db/db_cut_dev.h"
#include "db/db_u2b2_cdb.h"
#include "expert/tavro_expert.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The tests share one cycle: open_run builds a design, a small device and a fitter run, the test
// calls do_post_finalize_ops on the expert, and the outcome is read from two recordings, the
// journal of called operations and the profile bins. Both recordings are global, so open_run
// empties them last, and TearDown closes the run so that the next test starts from a reset state.
struct TavroPostFinalizeOps : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};
    U2B2_PORT_MAP_DB port_maps;

    // snapshot "final" with the retimer's debugging flow on is the early-analysis flow.
    void open_run(DEV_FAMILY_ENUM family, bool ea_flow = false, bool with_bundle = true) {
        // Configuration, family, snapshot and flow flag are all in place before the fitter is
        // initialized further down, so the run starts with them.
        cfg_set_on("debug_msg");
        facade.set_device_family(family);
        create_design_at_snapshot("final");
        cut_dev_zipi_settings().debugging_flow = ea_flow;
        make_small_device_current(family);
        // Leaving the bundle out is how a test provokes the "bundle != NULL" error; the other runs
        // need it to get through the operations.
        if (with_bundle) load_chip_bundle(&facade.netlist, &port_maps);
        // ASSERT_TRUE returns from the enclosing function, so this helper has to return void, and
        // a failure here ends open_run but not the test that called it.
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        // Initialization can leave entries of its own. Clearing the journal and then the bins
        // makes both start with the call under test, which the exact comparisons rely on.
        journal_clear();
        GEN_PROFILE_BINS::reset();
    }
    // Table tests also close the run after each row, so this can be a second close in a row and
    // has to be harmless.
    void TearDown() override { tavro_close_run_and_reset_state(); }
    // Compares operation names alone; arguments and the number of calls play no part.
    static bool ran(const std::string& operation) {
        const std::vector<std::string> operations = journal_operations();
        return std::find(operations.begin(), operations.end(), operation) != operations.end();
    }
    static bool binned(const std::string& bin) {
        const auto events = GEN_PROFILE_BINS::events();
        return std::any_of(events.begin(), events.end(), [&](const GEN_PROFILE_EVENT& e) { return e.name == bin; });
    }
};

// With false as the stage result the call may open and close its own profile bin and do nothing
// else that the journal would record.
TEST_F(TavroPostFinalizeOps, AFailedStageRunsNothingButTheProfileBin) {
    open_run(DEV_FAMILY_OBDANA);
    TAVRO_EXPERT::get()->do_post_finalize_ops(false);
    EXPECT_TRUE(journal_entries().empty());
    const auto events = GEN_PROFILE_BINS::events();
    // One bin gives two events, its opening and its closing. The size is asserted first because
    // events[0] would be out of range on an empty list.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "TAVRO_EXPERT::do_post_finalize_ops");
    EXPECT_EQ(events[0].category, "Postfit - Other");
    EXPECT_EQ(events[0].user_tag, "Finalize Post-Processing");
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

// Each row is a complete run with its own family, flow and at most one changed option, so a
// difference from the first row can be traced to that change.
TEST_F(TavroPostFinalizeOps, StepsFollowTheFlowAndTheirOptions) {
    const struct {
        DEV_FAMILY_ENUM family;
        bool ea_flow;
        const char* ini;  // switched on ("name") or off ("-name"), or ""
        bool parasitics;
        bool u2b2_model;
        bool u2b2_checks;
        bool dont_touch_check;
    } cases[] = {
        {DEV_FAMILY_OBDANA, false, "", true, true, true, false},
        {DEV_FAMILY_OBDANA, true, "", false, false, false, false},
        {DEV_FAMILY_OBDANA, true, "tavro_force_run_spar_and_parasitics", true, false, false, false},
        {DEV_FAMILY_PELKOR, false, "", false, true, true, false},
        {DEV_FAMILY_PELKOR, false, "tavro_force_run_spar_and_parasitics", true, true, true, false},
        {DEV_FAMILY_OBDANA, false, "-fit_finalize_runs_parasitics_hold_fixing", false, true, true, false},
        {DEV_FAMILY_OBDANA, false, "-tavro_finalize_spar_flow", false, true, true, false},
        {DEV_FAMILY_OBDANA, false, "-fitcc_rebuild_u2b_bcm_netlist", true, false, true, false},
        {DEV_FAMILY_OBDANA, false, "-u2b2_run_post_fit_checks", true, true, false, false},
        {DEV_FAMILY_OBDANA, false, "amm_run_post_fit_check", true, true, true, true},
    };
    for (const auto& c : cases) {
        const std::string ini = c.ini;
        // A leading '-' selects switching off and is cut away: "-u2b2_run_post_fit_checks" turns
        // off "u2b2_run_post_fit_checks". No row undoes its option, so the rows depend on the
        // reset at the loop's end: row four expects no parasitics on PELKOR, which row three's
        // force option would spoil if it stayed on.
        if (!ini.empty()) ini[0] == '-' ? cfg_set_off(ini.substr(1)) : cfg_set_on(ini);
        open_run(c.family, c.ea_flow);
        TAVRO_EXPERT::get()->do_post_finalize_ops(true);
        const std::string label = std::to_string(c.family) + (c.ea_flow ? " ea " : " ") + ini;
        EXPECT_EQ(binned("TAVRO_EXPERT::do_post_finalize_hold_fixing"), c.parasitics) << label;
        // The post-fit model and the directive generator share one expected column: they run
        // together or not at all, while the checks can run without them, as with
        // fitcc_rebuild_u2b_bcm_netlist off.
        EXPECT_EQ(ran("FITCC_ENV::run_u2b2_postfit"), c.u2b2_model) << label;
        EXPECT_EQ(ran("A2C_DIRECTIVE_GENERATOR::generate"), c.u2b2_model) << label;
        EXPECT_EQ(ran("U2B2_CHECK_OP::work"), c.u2b2_checks) << label;
        EXPECT_EQ(ran("FITCC_ATOM_MOD_DRC::verify_dont_touch"), c.dont_touch_check) << label;
        // These four steps are expected in all rows, the early-analysis flow included, so no
        // option of the table may suppress them.
        for (const char* always : {"tavro_optimize_tbff", "FITCC_ASD_UTILITY::destroy", "TRACEMARK::save_tracemark_required_info",
                                   "FITCC_RAPID_RECOMPILE_UTILITY::cache_routing_preservation"})
            EXPECT_TRUE(ran(always)) << label << " " << always;
        EXPECT_FALSE(ran("LALE_ATOM_CONVERTER_HV::convert_lcell_to_lm")) << label;
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
        tavro_close_run_and_reset_state();
    }
}

TEST_F(TavroPostFinalizeOps, PartitionPowerAndProbeStepsKeepTheirOrder) {
    open_run(DEV_FAMILY_PELKOR);
    // The scripted failures steer two queries. A failed power tile query must not stop the second
    // ASD step, and a negative is_save_to_database leaves out save_tracemark_required_info, which
    // ran in all rows of the previous test.
    journal_script_failure("CDB_CHIP_DB_ENTRY::get_pwr_tile_setting_info");
    journal_script_failure("TRACEMARK::is_save_to_database");
    cfg_set_on("tavro_prevent_fanout_limit_check_assert");
    TAVRO_EXPERT::get()->do_post_finalize_ops(true);
    const std::vector<JOURNAL_ENTRY> entries = journal_entries();
    // Entries before the partition utility is fetched are not part of this test, so the comparison
    // starts at that call.
    const auto first = std::find_if(entries.begin(), entries.end(), [](const JOURNAL_ENTRY& entry) {
        return entry.operation == "FITCC_KHD_PR_UTILITY::get_existing_instance";
    });
    ASSERT_NE(first, entries.end());
    // The range runs to the end of the journal, so a step that is added, lost or moved fails the
    // test, even after the last expected one. The partition steps run as 1, 4, 5, 2, 3, not in
    // numeric order.
    EXPECT_EQ(std::vector<JOURNAL_ENTRY>(first, entries.end()),
              (std::vector<JOURNAL_ENTRY>{
                  {"FITCC_KHD_PR_UTILITY::get_existing_instance", ""},
                  {"FITCC_KHD_PR_UTILITY::post_fit_step", "1"},
                  {"FITCC_KHD_PR_UTILITY::post_fit_step", "4"},
                  {"FITCC_KHD_PR_UTILITY::post_fit_step", "5"},
                  {"FITCC_KHD_PR_UTILITY::post_fit_step", "2"},
                  {"FITCC_KHD_PR_UTILITY::post_fit_step", "3"},
                  {"FITCC_DESIGN_HASH_UTILITY::apply_design_hash", ""},
                  {"FITCC_DESIGN::set_post_fit_atom_bit_info", ""},
                  {"FITCC_ASD_UTILITY::get_instance", ""},
                  {"FITCC_ASD_UTILITY::post_fit_step", "1"},
                  {"CDB_CHIP_DB_ENTRY::get_pwr_tile_setting_info", ""},
                  {"FITCC_ASD_UTILITY::post_fit_step", "2"},
                  {"FITCC_ASD_UTILITY::destroy", ""},
                  {"FITCC_ENV::get_tracemark", ""},
                  {"TRACEMARK::update_oterm_hdb_instance_tappable_flags", ""},
                  {"TRACEMARK::is_save_to_database", ""},
                  {"FITCC_KHD_WIRELUT::backannotate_wireluts", ""},
                  {"FITCC_RAPID_RECOMPILE_UTILITY::cache_routing_preservation", "true"},
              }));
}

// The stage has succeeded here, so the operations are really entered and each lookup has to be
// checked before its result is used.
TEST_F(TavroPostFinalizeOps, MissingSuiteObjectsAreInternalErrors) {
    const struct {
        const char* missing;  // a journal query scripted to answer "none", or "" for the bundle
        const char* condition;
    } cases[] = {
        {"", "bundle != NULL"},
        {"FITCC_KHD_PR_UTILITY::get_existing_instance", "pr_util"},
        {"FITCC_ASD_UTILITY::get_instance", "asd_util"},
    };
    for (const auto& c : cases) {
        // An empty name gives false for with_bundle, so the first row runs without the bundle; the
        // other two load it and get past that check to their own utility.
        open_run(DEV_FAMILY_OBDANA, false, *c.missing != '\0');
        // Scripted after open_run, so that initialization still gets the normal answer.
        if (*c.missing) journal_script_failure(c.missing);
        EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->do_post_finalize_ops(true), c.condition);
        // The internal error leaves the operations half done, so the next row needs a new run.
        tavro_close_run_and_reset_state();
    }
}

}  // namespace
