// The short steps of the stage driver behind their exports.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_rapid.h"
#include "db/db_u2b2_cdb.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <functional>

namespace {

// The port maps belong to the fixture and reach the chip bundle by address, so a test can add to
// them after the bundle is loaded and the run sees the change.
struct TavroSmallSteps : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};
    U2B2_PORT_MAP_DB port_maps;

    void open_run(DEV_FAMILY_ENUM family = DEV_FAMILY_OBDANA) {
        cfg_set_on("debug_msg");
        facade.set_device_family(family);
        // A failed ASSERT in a helper leaves only the helper, not the test that called it. The
        // journal and the profile bins are cleared after the initialization, so that tests see
        // only their own step.
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        journal_clear();
        GEN_PROFILE_BINS::reset();
    }
    void load_bundle() {
        // The small device is of this family even when the run was opened for another one.
        make_small_device_current(DEV_FAMILY_OBDANA);
        load_chip_bundle(&facade.netlist, &port_maps);
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

// What a full prefit run journals, in order: two preparing operations and then the model build
// itself.
const std::vector<std::string> U2B2_PREFIT = {"lale_initialize_threads", "lab_dummy", "FITCC_ENV::run_u2b2_prefit"};

TEST_F(TavroSmallSteps, ForwardingStepsReturnTheResultOfTheOperationTheyReach) {
    const struct {
        std::function<bool()> call;
        std::string reached;  // the operation whose answer the export returns
        std::string arguments;
    } cases[] = {
        {tavro_convert_lutram, "FRAMS::perform_ram_power_opt", ""},  // the last step of the conversion on family 29
        {tavro_perform_user_logic_duplication, "FITCC_USER_ATOM_DUP::work", ""},
        {tavro_cio_translate_current_strengths, "CIO::translate_current_strengths", "true"},
        {tavro_run_u2b2_prefit, "FITCC_ENV::run_u2b2_prefit", ""},
    };
    // Checked before a run is opened, when each export must refuse to work.
    for (const auto& c : cases) EXPECT_INTERNAL_ERROR(c.call(), "exists()");
    open_run();
    for (const auto& c : cases) {
        journal_clear();
        EXPECT_TRUE(c.call()) << c.reached;
        // Only the last entry is compared, because an export may journal preparing operations
        // first, as the prefit run does.
        EXPECT_EQ(journal_entries().back(), (JOURNAL_ENTRY{c.reached, c.arguments}));
        journal_script_failure(c.reached);
        EXPECT_FALSE(c.call()) << c.reached;
    }
}

TEST_F(TavroSmallSteps, PortTranslationRunsOnlyForBaseFamilies29And52AndAlwaysSucceeds) {
    const struct {
        DEV_FAMILY_ENUM family;
        const char* ini;  // tavro_perform_port_translation
        bool translates;
    } cases[] = {
        {DEV_FAMILY_CORVANE, "", false},  {DEV_FAMILY_OBDANA, "", true},   {DEV_FAMILY_OBDANA_SX, "", true},
        {DEV_FAMILY_HALVIK, "", false},   {DEV_FAMILY_PELKOR, "", true},   {DEV_FAMILY_PELKOR, "off", false},
    };
    cfg_set_value("tavro_verbose_port_translation", "on");
    for (const auto& c : cases) {
        open_run(c.family);
        load_bundle();
        cfg_set_value("tavro_perform_port_translation", c.ini);
        // Drops the lines of the opening and of earlier cases, so the searches below cannot find
        // an old begin or end line.
        msg_clear_debug_lines();
        EXPECT_TRUE(tavro_perform_port_translation()) << c.family;
        const std::string text = debug_text();
        EXPECT_EQ(text.find("Port translation begins") != std::string::npos, c.translates) << c.family;
        EXPECT_EQ(text.find("Port translation ends") != std::string::npos, c.translates) << c.family;
        const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
        // An ASSERT, because the first event is read next and would not exist if translation had
        // failed to open its bin.
        ASSERT_EQ(events.empty(), !c.translates) << c.family;
        if (c.translates) {
            EXPECT_EQ(events[0].name, "Port Translation");
            EXPECT_EQ(events[0].category, "VPR - Other");
        }
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
        // Every case opens its own run, so this one is closed here and not left to TearDown.
        tavro_shutdown_fitter();
    }
    cfg_set_value("tavro_perform_port_translation", "");
}

TEST_F(TavroSmallSteps, U2b2PrefitReusesThePreviousModelWhenEveryPartitionSkipsTheFitter) {
    open_run();
    rapid_recompile_settings().skippable_snapshots.insert(KHD_SNAPSHOT::FINAL);
    EXPECT_TRUE(tavro_run_u2b2_prefit());
    // The skip path still sets the atom locations for the chip, but none of the three prefit
    // operations runs.
    EXPECT_EQ(journal_entries(), (std::vector<JOURNAL_ENTRY>{{"U2B2_CONFIG_CREATOR_MODULE::set_atom_locations", "chip"}}));
    EXPECT_NE(debug_text().find("DUZEZ EVAREVIRO is skipping TAVRO_EXPERT::run_u2b2_prefit and re-using previous U2B2 model"),
              std::string::npos);
    EXPECT_EQ(debug_text().find("Move the LALE initialization"), std::string::npos) << "no note on the skip path";

    // Forgets the skippable snapshot, so the next call takes the full path.
    rapid_recompile_reset();
    journal_clear();
    EXPECT_TRUE(tavro_run_u2b2_prefit());
    EXPECT_EQ(journal_operations(), U2B2_PREFIT);
    EXPECT_TRUE(tavro_run_u2b2_prefit());
    const std::string text = debug_text();
    const std::string description = "Description: Move the LALE initialization somewhere better.";
    const size_t note = text.find(description);
    ASSERT_NE(note, std::string::npos);
    // Prefit ran in full twice by now. The search resumes one character past the first hit, so it
    // would find a second note.
    EXPECT_EQ(text.find(description, note + 1), std::string::npos) << "once per process";
}

TEST_F(TavroSmallSteps, P2cNeedsTheChipBundleAndBuildsTheU2b2ModelOnlyWithoutPortMaps) {
    open_run();
    EXPECT_INTERNAL_ERROR(tavro_perform_p2c(), "DBCM chip must be loaded before running p2c flow");
    load_bundle();
    // Both placement passes of a design without transfers call nothing the journal records.
    journal_clear();
    journal_script_failure("FITCC_ENV::run_u2b2_prefit");  // the model build's result is not used
    EXPECT_TRUE(tavro_perform_p2c());
    EXPECT_EQ(journal_operations(), U2B2_PREFIT);
    EXPECT_NE(debug_text().find("running u2b2 for p2c"), std::string::npos);

    // A single port map is enough to make the model build unnecessary, and the journal stays
    // empty.
    port_maps.add(CDB_ATOM_LOGICAL_PORT(1, 2, 0), U2B2_PORT_MAP_STORE{1, 0, 0, 0});
    journal_clear();
    EXPECT_TRUE(tavro_perform_p2c());
    EXPECT_EQ(journal_operations(), std::vector<std::string>{});
}

TEST_F(TavroSmallSteps, P2cDoesNothingWhenSkippedByIniOrByTheIncrementalRecompile) {
    open_run();
    // No bundle is loaded in this test, so both skips must be decided before the check that
    // otherwise raises an internal error.
    cfg_set_value("tavro_perform_p2c_c2p_auto", "off");
    EXPECT_TRUE(tavro_perform_p2c()) << "no chip bundle is needed either";
    cfg_set_value("tavro_perform_p2c_c2p_auto", "");
    rapid_recompile_settings().skippable_snapshots.insert(KHD_SNAPSHOT::FINAL);
    EXPECT_TRUE(tavro_perform_p2c());
    // Unlike the skipped prefit, which still sets atom locations, a skipped p2c journals nothing.
    EXPECT_TRUE(journal_entries().empty());
}

}  // namespace
