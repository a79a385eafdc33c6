// Incremental-recompile decisions and the state manager's switch.
#include "comp/comp_rapid.h"
#include "db/db_ktk.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

namespace {

// The tests write the shared recompile settings directly and read them back through the static
// queries, parse argument strings into the same settings, and look for the recorded operations in
// the journal. Settings and director are process-wide rather than owned by a test, so the fixture
// resets them both before and after each one. State left by another suite therefore cannot turn an
// answer on, and nothing set here reaches later tests.
struct CompRapid : ::testing::Test {
    CompRapid() { rapid_recompile_reset(); }
    ~CompRapid() override { rapid_recompile_reset(); }
};

TEST_F(CompRapid, EverythingIsOffUntilSet) {
    EXPECT_FALSE(RAPID_RECOMPILE_OP::is_user_rapid_recompile_flow());
    EXPECT_FALSE(RAPID_RECOMPILE_OP::did_spar_give_up());
    EXPECT_FALSE(RAPID_RECOMPILE_OP::enable_post_spar_incremental_dat());
    EXPECT_FALSE(RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT::ROUTED));
    EXPECT_FALSE(RAPID_RECOMPILE_OP::is_routing_resource_containing_zipis(12));
    // With no atom placed at 12 the answer is ~0u rather than 0, so a caller must compare against
    // ~0u before using the result as an id.
    EXPECT_EQ(RAPID_RECOMPILE_OP::get_placed_zipi_atom_id(12), ~0u);
    EXPECT_TRUE(RAPID_RECOMPILE_OP::get_spar_modified_atom_ids().empty());
    // Asking for the instance does not make one; that takes rapid_recompile_create_director().
    EXPECT_EQ(RAPID_RECOMPILE_DIRECTOR::instance(), nullptr);
}

TEST_F(CompRapid, SettingsAnswerTheQueries) {
    // This refers to the live settings, so the writes below take effect at once, with no step to
    // apply them.
    RAPID_RECOMPILE_SETTINGS& settings = rapid_recompile_settings();
    settings.skippable_snapshots = {KHD_SNAPSHOT::ROUTED, KHD_SNAPSHOT::RETIMED};
    settings.placed_zipi_atoms[12] = 7;
    settings.zipi_routing_locations.insert(-5);
    EXPECT_TRUE(RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT::RETIMED));
    // RETIMED is in the set and FINAL is not, so membership alone decides the answer.
    EXPECT_FALSE(RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT::FINAL));
    EXPECT_EQ(RAPID_RECOMPILE_OP::get_placed_zipi_atom_id(12), 7u);
    EXPECT_TRUE(RAPID_RECOMPILE_OP::is_routing_resource_containing_zipis(-5));

    RAPID_RECOMPILE_OP::set_spar_give_up_flag(true);
    EXPECT_TRUE(RAPID_RECOMPILE_OP::did_spar_give_up());
    // The getter hands out the settings' own list, so an id pushed through it is counted in
    // settings below.
    RAPID_RECOMPILE_OP::get_spar_modified_atom_ids().push_back(0x7FFFFFFF);
    EXPECT_EQ(settings.spar_modified_atom_ids.size(), 1u);

    RAPID_RECOMPILE_DIRECTOR* director = rapid_recompile_create_director();
    EXPECT_EQ(RAPID_RECOMPILE_DIRECTOR::instance(), director);
    // A second create returns the existing director, so pointers taken earlier stay good.
    EXPECT_EQ(rapid_recompile_create_director(), director);
}

TEST_F(CompRapid, RecompileArguments) {
    // In an accepted row the first word names a snapshot and the flags follow. For a refused row
    // the last three columns are not compared.
    const struct {
        const char* argument;
        bool ok;
        bool place, bsyn, hold;
    } cases[] = {
        {"routed -hold_fixup", true, false, false, true},
        {"placed -place_fixup -place_fixup_bsyn", true, true, true, false},
        {"final", true, false, false, false},
        {"", false, false, false, false},
        {"nowhere -hold_fixup", false, false, false, false},
        {"routed -fast", false, false, false, false},
    };
    for (const auto& c : cases) {
        rapid_recompile_reset();
        RAPID_RECOMPILE_SETTINGS& settings = rapid_recompile_settings();
        // Starting from true also tests accepted rows: "final" carries no flag, so parsing has to
        // turn this back to false.
        settings.hold_fixup_flow = true;  // a refused argument leaves this as it is
        EXPECT_EQ(RAPID_RECOMPILE_OP::parse_recompile_argument(c.argument), c.ok) << c.argument;
        if (c.ok) {
            EXPECT_EQ(settings.place_fixup_flow, c.place) << c.argument;
            EXPECT_EQ(settings.place_fixup_bsyn, c.bsyn) << c.argument;
            EXPECT_EQ(settings.hold_fixup_flow, c.hold) << c.argument;
        } else {
            // "routed -fast" starts with a good snapshot but has an unknown flag, and still the
            // flow keeps its true: a refusal may not leave half an argument applied.
            EXPECT_TRUE(settings.hold_fixup_flow) << c.argument;
        }
    }
}

TEST_F(CompRapid, ResetsAndReportFlushAreRecorded) {
    // The whole journal is compared below, so entries from earlier work must go first.
    journal_clear();
    RAPID_RECOMPILE_OP::reset_hint_db();
    RAPID_RECOMPILE_OP::reset_rapid_recompile_to_current();
    KTK_KIC_RPT::flush_kic_report();
    EXPECT_EQ(journal_operations(), (std::vector<std::string>{"RAPID_RECOMPILE_OP::reset_hint_db",
                                                              "RAPID_RECOMPILE_OP::reset_rapid_recompile_to_current",
                                                              "KTK_KIC_RPT::flush_kic_report"}));
    EXPECT_FALSE(KTK_RR_STATE_MANAGER::is_rapid_recompile_enabled());
    KTK_RR_STATE_MANAGER::set_rapid_recompile_enabled(true);
    EXPECT_TRUE(KTK_RR_STATE_MANAGER::is_rapid_recompile_enabled());
    // The switch is static, so it is put back to the off state that this test expects at its
    // start.
    KTK_RR_STATE_MANAGER::set_rapid_recompile_enabled(false);
}

}  // namespace
