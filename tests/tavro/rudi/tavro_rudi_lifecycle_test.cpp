/*
 * Drives one blackboxing run from start to end on the fixture's design and checks what each stage
 * leaves behind. Initialisation either activates the run, giving the requesting partitions a
 * reduced state beside their full one, or declines and leaves the design as it was. Restore and
 * empty then switch between the two contents, and once the design's snapshot is named "final" a
 * restore also ends the run. Finish adds checks after that restore, and shutdown drops the reduced
 * states. The tests share the fixture's design, the message report and a journal of calls, which
 * also scripts failures into them.
 */
#include "tavro_rudi_road_fixture.h"
#include "test_support.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dstr.h"
#include "rudi/tavro_rudi.h"
#include "rudi/tavro_rudi_util.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "stand_in/stand_in_journal.h"

#include <functional>

namespace {

using TavroRudiLifecycle = RUDI_ROAD_TEST;

// Dereferences the result unchecked, so the partition must have an active state.
KHD_PARTITION::STATE_ENUM active(const KHD_PARTITION* partition) { return *partition->get_active_state(); }

// A posted refusal is not a failure: initialisation still returns true, and the caller learns of
// it from the message and the inactive flag. The rows also fix precedence. With split fit and fast
// forward both set, just 21911 comes out and not 20734, and the disabling setting silences both.
TEST_F(TavroRudiLifecycle, RefusalsPostTheirMessagesAndLeaveTheDesignAlone) {
    const struct CASE {
        const char* name;
        std::function<void(RUDI_ROAD_TEST&)> arrange;
        bool split_fit;
        bool fast_forward;
        DEV_FAMILY_ENUM family;
        std::vector<unsigned> ids;
    } cases[] = {
        {"no partition asks", [](RUDI_ROAD_TEST& t) { t.request(t.d.grand, "OFF"), t.request(t.d.parent, "OFF"); }, false,
         false, DEV_FAMILY_HALVIK, {}},
        {"disabled wins over fast forward", [](RUDI_ROAD_TEST&) { cfg_set_on("khd_disable_rudi"); }, true, true,
         DEV_FAMILY_HALVIK, {}},
        {"fast forward", [](RUDI_ROAD_TEST&) {}, false, true, DEV_FAMILY_HALVIK, {21911}},
        {"split fit", [](RUDI_ROAD_TEST&) {}, true, false, DEV_FAMILY_HALVIK, {20734}},
        {"both", [](RUDI_ROAD_TEST&) {}, true, true, DEV_FAMILY_HALVIK, {21911}},
        {"top recompiled", [](RUDI_ROAD_TEST& t) { t.preserve(t.d.top, false); }, false, false, DEV_FAMILY_HALVIK, {21645}},
        {"nothing recompiled", [](RUDI_ROAD_TEST& t) { t.preserve(t.d.sibling, true); }, false, false, DEV_FAMILY_HALVIK,
         {21646}},
        {"other family", [](RUDI_ROAD_TEST&) {}, false, false, DEV_FAMILY_CORVANE, {20800}},
    };
    // The arrangements change settings and partitions, so the fixture is torn down and built again
    // for each row. Otherwise khd_disable_rudi from the second row would still suppress the 21911
    // that the third row expects.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        // Taken after the arrangement, so the comparison below sees changes made by initialisation
        // and not those the row made itself.
        const std::string before = design_picture();
        EXPECT_TRUE(tavro_rudi_initialize(KHD_SNAPSHOT::PLACED, c.split_fit, c.fast_forward, c.family));
        EXPECT_EQ(rudi_message_ids(), c.ids);
        EXPECT_FALSE(tavro_rudi_is_active());
        EXPECT_EQ(design_picture(), before);
        // The ids are compared as a complete list, so records of this row must not reach the next
        // one.
        msg_get_default_report()->clear();
    }
}

// Two properties are held: the warning is the last record posted, and its text carries the user
// string of the family passed in by the caller.
TEST_F(TavroRudiLifecycle, UnsupportedFamilyWarningNamesTheCallersFamily) {
    EXPECT_TRUE(tavro_rudi_initialize(KHD_SNAPSHOT::PLACED, false, false, DEV_FAMILY_CORVANE));
    const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().id, 20800u);
    EXPECT_NE(records.back().text.find(dstr_get_user_string(DEV_FAMILY_CORVANE)), std::string::npos);
}

// The first three rows repeat conditions that stop the run in the refusal test (21645, 21646 and
// 20800) but add the setting or option that lifts each one. The last row needs no arrangement,
// because its family is accepted as it is.
TEST_F(TavroRudiLifecycle, OptionsAcceptWhatTheRefusalsWouldStop) {
    const struct CASE {
        const char* name;
        std::function<void(RUDI_ROAD_TEST&)> arrange;
        DEV_FAMILY_ENUM family;
    } cases[] = {
        {"recompiled top allowed",
         [](RUDI_ROAD_TEST& t) { t.preserve(t.d.top, false), cfg_set_on("khd_rudi_allow_recompile_top"); }, DEV_FAMILY_HALVIK},
        {"no change allowed", [](RUDI_ROAD_TEST& t) { t.preserve(t.d.sibling, true), cfg_set_on("khd_rudi_allow_no_change_flow"); },
         DEV_FAMILY_HALVIK},
        {"option 1228", [](RUDI_ROAD_TEST& t) { t.d.design->get_namespace().get_default_section().set_option(1228, "on"); },
         DEV_FAMILY_CORVANE},
        {"family 29", [](RUDI_ROAD_TEST&) {}, DEV_FAMILY_OBDANA},
    };
    // Each row starts from a rebuilt fixture, so an option that lifts one refusal cannot help a
    // later row to pass.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        EXPECT_TRUE(tavro_rudi_initialize(KHD_SNAPSHOT::PLACED, false, false, c.family));
        EXPECT_TRUE(tavro_rudi_is_active());
    }
}

// Here initialisation returns false, unlike the refusals that only post a message and return true.
// A caller can therefore tell this conflict of settings from a run that simply has nothing to do.
TEST_F(TavroRudiLifecycle, CommittedSnapshotsRefuseOnlyWithSplitFitDisallowed) {
    cfg_set_on("fit2_force_intermediate_snapshot_write");
    cfg_set_off("khd_rudi_allow_splitfit");
    const std::string before = design_picture();
    EXPECT_FALSE(initialize());
    EXPECT_FALSE(tavro_rudi_is_active());
    EXPECT_EQ(design_picture(), before);
    const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().id, 20572u);
    EXPECT_NE(records.back().text.find("because it is enabled by internal ini during"), std::string::npos);
}

// Differs from the test before in one setting: khd_rudi_allow_splitfit keeps its default, and that
// is enough for the run to activate.
TEST_F(TavroRudiLifecycle, CommittedSnapshotsActivateWithTheDefault) {
    cfg_set_on("fit2_force_intermediate_snapshot_write");
    EXPECT_TRUE(initialize());
    EXPECT_TRUE(tavro_rudi_is_active());
}

// Only grand and parent ask for reduction in the fixture, so the other four partitions must come
// through without a second state.
TEST_F(TavroRudiLifecycle, InitialisationBlackboxesTheRequestedPartitions) {
    ASSERT_TRUE(initialize());
    EXPECT_TRUE(tavro_rudi_active());
    for (KHD_PARTITION* partition : {d.grand, d.parent}) {
        SCOPED_TRACE(partition->get_name());
        ASSERT_TRUE(partition->has_state(KHD_PARTITION::RUDI_DEPOPULATED));
        EXPECT_EQ(active(partition), KHD_PARTITION::RUDI_DEPOPULATED);
        EXPECT_TRUE(partition->get_state(KHD_PARTITION::RUDI_DEPOPULATED)->get_kdb_state().is_read_only());
        // The reduced netlist is a separate object. The DEFAULT state keeps the full one, which is
        // what a later restore switches back to.
        EXPECT_NE(partition->get_netlist(), get_netlist_model(partition->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state(), "netlist")->get_netlist());
    }
    for (KHD_PARTITION* partition : {d.top, d.leaf, d.sibling, d.idle})
        EXPECT_FALSE(partition->has_state(KHD_PARTITION::RUDI_DEPOPULATED)) << partition->get_name();
    // The chip entry, the bundle and the environment each hold their own netlist pointer. All
    // three must follow the top partition's netlist, or later steps would work on different
    // designs.
    CDB_ATOM_NETLIST* top = d.top->get_netlist();
    EXPECT_EQ(d.design->get_state()->get_chip_db_entry()->get_atom_netlist(), top);
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle()->get_atom_netlist(), top);
    EXPECT_EQ(env->get_atom_netlist(), top);
    // The reduced parent hangs below grand's reduced netlist.
    EXPECT_EQ(d.parent->get_netlist()->get_parent_blackbox()->get_parent_netlist(), d.grand->get_netlist());

    const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
    // Searched by id and not by position, since other messages may be posted around it.
    const auto enabled = std::find_if(records.begin(), records.end(), [](const MSG_RECORD& r) { return r.id == 19492; });
    ASSERT_NE(enabled, records.end());
    // Asserted and not merely expected, because the next two lines index the sub-messages.
    ASSERT_EQ(enabled->sub_messages.size(), 2u);
    EXPECT_EQ(enabled->sub_messages[0].text, "Partition: grand");
    EXPECT_EQ(enabled->sub_messages[1].text, "Partition: parent");
    const std::string text = debug_text();
    const size_t grand_line = text.find("create_rudi_states_for_partition: 1 grand\n");
    ASSERT_NE(grand_line, std::string::npos);
    // The search starts at grand's line, so this also proves the order: the partition higher in
    // the hierarchy is reduced before the one below it.
    EXPECT_NE(text.find("create_rudi_states_for_partition: 2 parent\n", grand_line), std::string::npos);
    EXPECT_NE(debug_text().find("Blackboxed 2 partitions"), std::string::npos);
}

// With the snapshot still "placed", a restore switches the contents back but keeps the run active,
// so the design can be emptied again afterwards.
TEST_F(TavroRudiLifecycle, SwitchingBetweenContentsBeforeTheFinalSnapshot) {
    ASSERT_TRUE(initialize());
    CDB_ATOM_NETLIST* reduced = d.grand->get_netlist();
    tavro_rudi_restore_state();
    EXPECT_TRUE(tavro_rudi_is_active());
    EXPECT_EQ(active(d.grand), KHD_PARTITION::DEFAULT);
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle()->get_atom_netlist(), d.top->get_netlist());
    // The second turn empties partitions that are already reduced and must change nothing.
    // Comparing with the pointer saved before the restore shows that the same reduced netlist is
    // linked again, not a new copy.
    for (int twice = 0; twice < 2; ++twice) {
        tavro_rudi_empty_state();
        EXPECT_EQ(active(d.grand), KHD_PARTITION::RUDI_DEPOPULATED);
        EXPECT_EQ(d.grand->get_netlist(), reduced);
        EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle()->get_atom_netlist(), d.top->get_netlist());
    }
}

// Finish makes the DEFAULT state active again but leaves the reduced states in place; it takes the
// shutdown at the end to remove them.
TEST_F(TavroRudiLifecycle, FinishAtTheFinalSnapshotRestoresAndChecks) {
    tie_off_required_inputs();
    ASSERT_TRUE(initialize());
    // The name decides what the restore inside finish does: at "final" it ends the run, at an
    // earlier snapshot it would leave the run active.
    set_design_snapshot("final");
    // Drops the calls journalled during initialisation, so the positions below belong to finish
    // alone.
    journal_clear();
    tavro_rudi_finish();
    EXPECT_FALSE(tavro_rudi_is_active());
    EXPECT_EQ(active(d.grand), KHD_PARTITION::DEFAULT);
    EXPECT_TRUE(d.grand->has_state(KHD_PARTITION::RUDI_DEPOPULATED));
    const std::vector<std::string> ops = journal_operations();
    // An operation that was not journalled gets the position ops.size(), so a missing first
    // operation can never compare as less and the expectation fails.
    const auto position = [&](const char* op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
    EXPECT_LT(position("FITCC_ENV::run_u2b2"), position("FITCC_DESIGN::load_basic_atom_information"));
    EXPECT_LT(position("FITCC_KHD_PR_UTILITY::destroy_instance"), position("FITCC_KHD_PR_UTILITY::get_new_instance"));
    EXPECT_NE(debug_text().find("RUDI post restore legality is passing"), std::string::npos);
    tavro_rudi_shutdown();
    EXPECT_FALSE(d.grand->has_state(KHD_PARTITION::RUDI_DEPOPULATED));
    EXPECT_FALSE(d.parent->has_state(KHD_PARTITION::RUDI_DEPOPULATED));
}

// The scripted failure makes the journalled call fail. Finish must then stop on its pr_util check
// and not go on without the utility.
TEST_F(TavroRudiLifecycle, FinishStopsWhenThePartialReconfigurationUtilityCannotBeMade) {
    ASSERT_TRUE(initialize());
    set_design_snapshot("final");
    journal_script_failure("FITCC_KHD_PR_UTILITY::get_new_instance");
    EXPECT_INTERNAL_ERROR(tavro_rudi_finish(), "pr_util");
}

TEST_F(TavroRudiLifecycle, FinalRestoreWithoutReducedPartitionsStillEndsAndRefreshes) {
    ASSERT_TRUE(initialize());
    // Takes the reduced states away behind the run's back, so the final restore finds no partition
    // to switch.
    for (KHD_PARTITION* partition : d.design->partitions()) partition->remove_state(KHD_PARTITION::RUDI_DEPOPULATED);
    set_design_snapshot("final");
    journal_clear();
    tavro_rudi_restore_state();
    EXPECT_FALSE(tavro_rudi_is_active());
    // Exactly one refresh is expected even with nothing to restore; the journal was cleared just
    // before, so earlier runs do not count.
    EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::run_u2b2").size(), 1u);
}

// Snapshot names are matched exactly: another letter case or a trailing space is enough to reject
// one, and an empty name fails an earlier check with its own condition.
TEST_F(TavroRudiLifecycle, RestoreRejectsSnapshotNamesOutsideTheList) {
    const struct {
        const char* name;
        const char* condition;
    } cases[] = {
        {"", "!str.empty()"},
        {"FINAL", "Parse error: invalid enum string 'FINAL'."},
        {"final ", "Parse error: invalid enum string 'final '."},
        {"unknown", "Parse error: invalid enum string 'unknown'."},
    };
    ASSERT_TRUE(initialize());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_design_snapshot(c.name);
        EXPECT_INTERNAL_ERROR(tavro_rudi_restore_state(), c.condition);
        // The name is parsed before the run is ended, so a rejected name leaves the flag set. That
        // is also why one initialisation serves all the rows.
        EXPECT_TRUE(tavro_rudi_is_active());
    }
}

// Covers two ways a run can end early: a shutdown without a final restore, and a new
// initialisation that finds no requests.
TEST_F(TavroRudiLifecycle, RunsEndedBeforeTheFinalRestoreLeaveNoActiveFlag) {
    ASSERT_TRUE(initialize());
    tavro_rudi_shutdown();
    EXPECT_FALSE(tavro_rudi_is_active());
    // The full netlists are linked again in place of the reduced ones that went away.
    EXPECT_EQ(active(d.grand), KHD_PARTITION::DEFAULT);
    // The blackbox atoms in the parent netlists hold their own links to the child netlists. These
    // must point to the full netlists again, since the reduced ones are destroyed with their
    // states.
    EXPECT_EQ(static_cast<CDB_ATOM_BLACKBOX*>(d["grand"])->get_child_netlist(), d.grand->get_netlist());
    EXPECT_EQ(static_cast<CDB_ATOM_BLACKBOX*>(d["parent"])->get_child_netlist(), d.parent->get_netlist());
    ASSERT_TRUE(initialize());
    // The second run is still active when its requests are withdrawn, so the next initialisation
    // has to clear the flag itself and not just decline to set it.
    request(d.grand, "OFF");
    request(d.parent, "OFF");
    EXPECT_TRUE(initialize());
    EXPECT_FALSE(tavro_rudi_is_active());
}

// Missing routing stays missing: the reduced state has no "routing" model at all, as opposed to an
// empty one.
TEST_F(TavroRudiLifecycle, APartitionWithoutRoutingGetsAReducedStateWithoutRouting) {
    ASSERT_FALSE(d.grand->has_routing());
    ASSERT_TRUE(initialize());
    EXPECT_EQ(d.grand->get_state(KHD_PARTITION::RUDI_DEPOPULATED)->get_kdb_state().get_model("routing"), nullptr);
}

TEST_F(TavroRudiLifecycle, ACopyThatLostAnAtomIdStopsTheRun) {
    // Scripts the copy with the id of atom g_a, which then cannot be found when atoms are matched
    // by id. The run must stop there and not continue with an incomplete map.
    journal_script_value("cdb_copy_netlist_keeping_ids", std::to_string(d["g_a"]->get_id()));
    EXPECT_INTERNAL_ERROR(initialize(), "find_it != atom_to_name_id_map.end()");
}

TEST_F(TavroRudiLifecycle, AFailedU2b2RunInTheFinalRefreshStops) {
    ASSERT_TRUE(initialize());
    set_design_snapshot("final");
    // Scripted after initialisation, so the failure falls in the refresh that the final restore
    // makes.
    journal_script_failure("FITCC_ENV::run_u2b2");
    EXPECT_INTERNAL_ERROR(tavro_rudi_restore_state(), "run_u2b2");
}

// The name holds printf, message-format and brace placeholders. It must come out letter for
// letter, which fails as soon as a name is used as a format string and not as an argument.
TEST_F(TavroRudiLifecycle, PartitionNamesAreDataInMessagesAndDebugLines) {
    const std::string name = "%s %n %1!s! {}";
    // The fixture names its partitions plainly; the name objects themselves are writable.
    const_cast<std::string&>(d.grand->get_display_name()) = name;
    const_cast<std::string&>(d.grand->get_name()) = name;
    ASSERT_TRUE(initialize());
    const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
    const auto enabled = std::find_if(records.begin(), records.end(), [](const MSG_RECORD& r) { return r.id == 19492; });
    ASSERT_NE(enabled, records.end());
    EXPECT_EQ(enabled->sub_messages[0].text, "Partition: " + name);
    EXPECT_NE(debug_text().find("create_rudi_states_for_partition: 1 " + name), std::string::npos);
}

}  // namespace
