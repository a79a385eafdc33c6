// Widening and application: the level each group opens to, and what an application writes and
// refreshes.
#include "ccl/ccl_cfg_ini.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_tbff_pulse_fixture.h"
#include "test_support.h"
#include "tsm/tsm_tdb.h"

namespace {

// The helpers read the probe's tables and the call journal instead of fixed numbers, so expected
// slacks and levels are worked out from the pulse widths that the probe holds.
class TavroTbffWidening : public TAVRO_TBFF_PULSE_FIXTURE {
protected:
    // upper(corner, level) of kind 0.
    static int32_t upper(TBFF_PULSE_PROBE& probe, const TDB_CORNER* corner, unsigned level) {
        return probe.m_pulse_values.at(corner).at(0).at(level).upper;
    }
    // The result keeps the order of m_timing_models, so front() names the same corner on each
    // call. The slack test depends on this to pick out one tight corner.
    static std::vector<const TDB_CORNER*> corners(const TBFF_PULSE_PROBE& probe) {
        std::vector<const TDB_CORNER*> corners;
        for (const TDB_TIMING_MODEL& model : probe.m_timing_models)
            corners.push_back(TDB_MANAGER::get()->get_tdb_netlist()->get_corner_manager()->get_internal_corner(model));
        return corners;
    }
    // The count runs from the last journal_clear(), so clear the journal after set-up and before
    // the call under test.
    static size_t u2b2_runs() { return journal_entries_starting_with("FITCC_ENV::run_u2b2").size(); }
    // The U2B2 and timing refresh calls, in order.
    static std::vector<std::string> refresh_operations() {
        std::vector<std::string> operations;
        // The FITCC_ENV filter is a prefix, so an unexpected environment call also lands in the
        // list and breaks the exact comparisons below. The annotator is matched by its full name.
        for (const std::string& operation : journal_operations())
            if (operation.starts_with("FITCC_ENV::") || operation == "PTI_DELAY_ANNOTATOR::rebuild_netlist_for_atoms")
                operations.push_back(operation);
        return operations;
    }
};

TEST_F(TavroTbffWidening, EachGroupOpensAsFarAsItsHoldSlackAllows) {
    // BELOW_1_FROM_0 is one unit short of what the step from level 0 to 1 costs. BELOW_2_FROM_CUR
    // is one unit short of the step from the current level to 2.
    enum SLACK { NONE, VIOLATING, BELOW_1_FROM_0, BELOW_2_FROM_CUR, ROOMY };
    const struct {
        const char* name;
        int cur;
        bool trait;
        SLACK slack;  // in the first corner; the others are roomy
        // The level expected afterwards, both in the probe's table and in the register's setting.
        // Without the trait a group may not stay at 0, so it ends at 1 even when the slack has no
        // room for that step.
        int level;
    } cases[] = {
        {"no slacks never limit", 0, true, NONE, 2},
        {"level 2 stays", 2, true, ROOMY, 2},
        {"level 1 without room stays", 1, true, BELOW_2_FROM_CUR, 1},
        {"level 0 without room, no trait", 0, false, BELOW_1_FROM_0, 1},
        {"level 0 without room, trait", 0, true, BELOW_1_FROM_0, 0},
        {"level 0, room for 1 only", 0, true, BELOW_2_FROM_CUR, 1},
        {"already violating, trait", 0, true, VIOLATING, 0},
        {"already violating, no trait", 0, false, VIOLATING, 1},
        {"roomy", 0, true, ROOMY, 2},
    };
    // Each case opens its own run and closes it by calling TearDown() by hand. The framework calls
    // TearDown() again after the last case, so it has to bear two calls in a row.
    for (const auto& c : cases) {
        open_run();
        TBFF_PULSE_PROBE probe(env());
        // The setting starts at the same level as the group, so a case that ends at its starting
        // level has nothing to write.
        cga_current_interface()->set_enum_data(borrower, TBFF_PULSE_WIDTH_PARAMETER, c.cur);
        probe.m_has_pulse_width_0 = c.trait;
        probe.add_group(PMUX, borrower, c.cur);
        TBFF_REGISTER& reg = probe.m_pmux_groups.at(PMUX).front();
        for (const TDB_CORNER* corner : corners(probe)) {
            // The cost of a step is the growth of the upper bound in this corner. For a group
            // already at level 2, room_2 is 0.
            const int32_t room_1 = upper(probe, corner, 1) - upper(probe, corner, 0);
            const int32_t room_2 = upper(probe, corner, 2) - upper(probe, corner, unsigned(c.cur));
            // A single tight corner has to be enough to hold the group back, so the slack of the
            // case goes to the first corner and the others get ample room.
            const bool first = corner == corners(probe).front();
            switch (first ? c.slack : ROOMY) {
                // No slack is recorded for this corner, and a missing slack must not be read as 0:
                // the group still opens to level 2.
                case NONE: break;
                // With a slack of 0 there is nothing to spend on opening. The trait then decides
                // between staying at 0 and going to 1.
                case VIOLATING: reg.m_hold_slack_before.insert(corner, 0); break;
                case BELOW_1_FROM_0: reg.m_hold_slack_before.insert(corner, room_1 - 1); break;
                case BELOW_2_FROM_CUR: reg.m_hold_slack_before.insert(corner, room_2 - 1); break;
                // The slack is 500 above the cost of the full step; for a group at level 2 that
                // makes it exactly 500.
                case ROOMY: reg.m_hold_slack_before.insert(corner, room_2 + 500); break;
            }
        }
        journal_clear();
        probe.widen_pulse_widths();
        EXPECT_EQ(probe.m_pmux_to_pw.at(PMUX), c.level) << c.name;
        EXPECT_EQ(level_of(borrower), c.level) << c.name;
        // For example, 0 without the trait ends at 1 and needs one run, while 2 that stays 2 needs
        // none.
        EXPECT_EQ(u2b2_runs(), c.level == c.cur ? 0u : 1u) << c.name << ": applied only on a change";
        TearDown();
    }
}

TEST_F(TavroTbffWidening, FixUpRegistersAreAppliedWhenNoGroupChanges) {
    open_run();
    TBFF_PULSE_PROBE probe(env());
    probe.add_group(PMUX, borrower, 2);
    // With its group gone PMUX has nothing to widen, but the level 2 given to add_group must still
    // reach the fix-up register.
    probe.m_pmux_groups.erase(PMUX);
    probe.m_fix_up_registers.emplace_back(borrower, probe.node_of(borrower), 0, PMUX);
    // The setting is put to 0 so that the 2 read afterwards can come only from the widening call.
    cga_current_interface()->set_enum_data(borrower, TBFF_PULSE_WIDTH_PARAMETER, 0);
    probe.widen_pulse_widths();
    EXPECT_EQ(level_of(borrower), 2);
    EXPECT_NE(debug_text().find("TBFF: changing 1 zipi registers of all modifiable pmux groups to the same pulse width "
                                "as unmodifiable groups\n"),
              std::string::npos);
}

// The application writes the levels, runs U2B2 on the changed locations and rebuilds the timing
// netlist, after which the clock input carries the new pulse and the register its hold.
TEST_F(TavroTbffWidening, AnApplicationRefreshesU2b2AndTiming) {
    open_run();
    TBFF_PULSE_PROBE probe(env());
    const TDB_CORNER* corner = corners(probe).front();
    // The node and its clock pin are looked up on each call, so values read after the timing
    // netlist is rebuilt do not go through a pointer taken before it.
    const auto pulse = [&] {
        const TDB_NODE* pin = tdb_register_clock_pin(probe.node_of(borrower));
        return std::pair{pin->get_micro_delay(TDB_MICRO_PULSE_RISE, corner), pin->get_micro_delay(TDB_MICRO_PULSE_FALL, corner)};
    };
    const auto hold = [&] { return probe.node_of(borrower)->get_micro_delay(TDB_MICRO_TH, corner); };
    // Both reference values have to be taken before the application, which changes the pulse and
    // the hold.
    const auto wide = pulse();
    const int wide_hold = hold();
    EXPECT_EQ(probe.node_of(borrower)->get_micro_delay(TDB_MICRO_PULSE_RISE, corner), 0) << "the pulse is on the clock input";
    probe.add_group(PMUX, borrower, 0);
    journal_clear();
    probe.apply_pulse_widths(probe.m_pmux_groups.at(PMUX));
    EXPECT_EQ(level_of(borrower), 0);
    EXPECT_TRUE(env()->is_zipi_netlist());
    EXPECT_EQ(refresh_operations(), (std::vector<std::string>{"FITCC_ENV::run_u2b2", "PTI_DELAY_ANNOTATOR::rebuild_netlist_for_atoms"}));
    // The leading true marks the incremental run, and the one location belongs to the single
    // register in the group.
    EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::run_u2b2").front().arguments, "true, 1 locations, 0 ids, no record");
    EXPECT_LT(pulse().first, wide.first);
    EXPECT_LT(pulse().second, wide.second);
    // If the rising pulse shrinks by 30, the hold must drop by 30 as well.
    EXPECT_EQ(wide_hold - hold(), wide.first - pulse().first) << "the hold requirement follows the pulse";

    // The same group is applied again with its level already written, and U2B2 is still reached.
    // Skipping unchanged levels is the work of widen_pulse_widths(), not of apply_pulse_widths().
    journal_script_failure("FITCC_ENV::run_u2b2");
    EXPECT_INTERNAL_ERROR(probe.apply_pulse_widths(probe.m_pmux_groups.at(PMUX)), "run_u2b2");
}

// The options are read once per process: each value gets its own test.
TEST_F(TavroTbffWidening, WithoutIncrementalU2b2TheWholeModelIsRebuilt) {
    // The option must be set before anything in the run reads it, since a later change would have
    // no effect in this process.
    cfg_set_value("tavro_tbff_use_incr_u2b2", "off");
    open_run();
    TBFF_PULSE_PROBE probe(env());
    probe.add_group(PMUX, borrower, 1);
    journal_clear();
    probe.apply_pulse_widths(probe.m_pmux_groups.at(PMUX));
    EXPECT_EQ(refresh_operations(), (std::vector<std::string>{"FITCC_ENV::run_u2b2", "PTI_DELAY_ANNOTATOR::rebuild_netlist_for_atoms"}));
    // A full run gets no location list, even though one register changed. The order of the two
    // refresh calls is the same as in the incremental case.
    EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::run_u2b2").front().arguments, "false, 0 locations, 0 ids, no record");
}

TEST_F(TavroTbffWidening, TheGlobalTaintComesBeforeAFullRun) {
    cfg_set_value("tavro_tbff_use_incr_u2b2", "off");
    cfg_set_value("tavro_tbff_use_global_taint", "on");
    open_run();
    TBFF_PULSE_PROBE probe(env());
    probe.add_group(PMUX, borrower, 1);
    journal_clear();
    probe.apply_pulse_widths(probe.m_pmux_groups.at(PMUX));
    // Comparing the whole list fixes the order: the taint must be in place when U2B2 starts, and
    // the timing rebuild comes last.
    EXPECT_EQ(refresh_operations(), (std::vector<std::string>{"FITCC_ENV::indicate_that_atom_netlist_is_modified",
                                                              "FITCC_ENV::run_u2b2",
                                                              "PTI_DELAY_ANNOTATOR::rebuild_netlist_for_atoms"}));
}

}  // namespace
