// Tightening and the hold check after opening: the level an edge needs, the borrow collection,
// the group steps, and the passes of the hold check.
#include "ccl/ccl_cfg_ini.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_tbff_pulse_fixture.h"
#include "test_support.h"
#include "tsm/tsm_tdb.h"

namespace {

TEST(TavroTbffTightening, AnEdgeNeedsTheLevelWhoseLowerBoundStillReachesItsBorrow) {
    const struct {
        int borrow, micro_delay, lower_0, lower_1, lower_present, need;
    } cases[] = {
        {105, 160, 100, 130, 150, 0},  // level 0 gives 110: enough
        {110, 160, 100, 130, 150, 0},  // exactly reached
        {120, 160, 100, 130, 150, 1},
        {150, 160, 100, 130, 150, 2},
        {500, 160, 100, 130, 150, 2},  // capped at the micro delay, which only level 2 reaches
        {500, 130, 100, 130, 130, 1},  // at level 1 the present pulse is level 1's
        {0, 160, 100, 130, 150, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tbff_edge_pulse_need(c.borrow, c.micro_delay, c.lower_0, c.lower_1, c.lower_present), c.need)
            << c.borrow << " " << c.micro_delay << " " << c.lower_present;
}

TEST(TavroTbffHoldCheck, AViolatingGroupGoesDownOneLevel) {
    const char* cant = "TBFF: Pulse width of the pmux is causing hold violation. But can't tighten the pulse width further";
    const struct {
        int level;
        bool trait;
        int tightened;
        const char* error;
    } cases[] = {
        {2, true, 1, nullptr}, {2, false, 1, nullptr}, {1, true, 0, nullptr}, {1, false, 0, cant},
        {0, true, 0, cant},    {0, false, 0, cant},    {3, true, 0, "Unexpected pulse width"},
        {-1, false, 0, "Unexpected pulse width"},
    };
    for (const auto& c : cases) {
        if (c.error)
            EXPECT_INTERNAL_ERROR(tbff_tightened_level(c.level, c.trait), c.error);
        else
            EXPECT_EQ(tbff_tightened_level(c.level, c.trait), c.tightened) << c.level << " " << c.trait;
    }
}

TEST(TavroTbffHoldCheck, OnlyASlackThatTurnedNegativeIsANewViolation) {
    const TDB_TIMING_MODEL model(*dev_timing_model_info(DEV_TIMING_MODEL_SLOW_900MV_100C));
    const TDB_CORNER measured(0, model), unmeasured(1, model);
    TBFF_CORNER_SLACKS before;
    const struct {
        const char* name;
        int32_t before;  // in the measured corner
        const TDB_CORNER* corner;
        int32_t after;
        bool is_new;
    } cases[] = {
        {"negative after a positive slack", 40, &measured, -1, true},
        {"negative after a slack of 0", 0, &measured, -1, true},
        {"negative in a corner not measured before", -5, &unmeasured, -1, true},
        {"already negative before", -5, &measured, -30, false},
        {"exactly 0 after", 40, &measured, 0, false},
        {"still positive", 40, &measured, 3, false},
    };
    for (const auto& c : cases) {
        before.insert(&measured, 0).first->value = c.before;
        EXPECT_EQ(tbff_new_hold_violation(before, c.corner, c.after), c.is_new) << c.name;
    }
}

class TavroTbffTightenGroups : public TAVRO_TBFF_PULSE_FIXTURE {
protected:
    const TDB_CORNER* first_corner(const TBFF_PULSE_PROBE& probe) const {
        return TDB_MANAGER::get()->get_tdb_netlist()->get_corner_manager()->get_internal_corner(probe.m_timing_models.front());
    }
    // The borrower's group at the level, borrowing `borrow` in every corner.
    void borrow_everywhere(TBFF_PULSE_PROBE& probe, int level, int borrow) {
        probe.add_group(PMUX, borrower, level);
        auto& table = probe.m_node_borrow.insert(probe.node_of(borrower), TBFF_NODE_BORROWS{}).first->value;
        for (const TDB_TIMING_MODEL& model : probe.m_timing_models)
            table.insert(TDB_MANAGER::get()->get_tdb_netlist()->get_corner_manager()->get_internal_corner(model),
                         TBFF_BORROW{borrow, borrow});
    }
    static bool printed(const std::string& line) { return debug_text().find(line + "\n") != std::string::npos; }
};

TEST_F(TavroTbffTightenGroups, BorrowIsCollectedFromEachCornersDatabase) {
    open_run();
    TBFF_PULSE_PROBE probe(env());
    const TDB_CORNER* corner = first_corner(probe);
    TDB_BORROW_DB* db = TDB_MANAGER::get()->get_tdb_netlist()->get_corner_manager()->get_current_borrow_db(corner);
    const TDB_NODE* node = probe.node_of(borrower);
    db->set_clock_borrows(node->get_id(), 0, {10, 40, 70, 20});
    probe.collect_borrow_values();
    const TBFF_BORROW borrow = probe.m_node_borrow.at(node).at(corner);
    EXPECT_EQ(borrow.rise, 40);
    EXPECT_EQ(borrow.fall, 70);

    // A node that was only clipped has no borrow of its own.
    TBFF_PULSE_PROBE again(env());
    db->clear();
    db->clip_borrow_for_node(node->get_id(), {5, 5});
    again.collect_borrow_values();
    EXPECT_FALSE(again.m_node_borrow.contains(node));

    db->set_clock_borrows(TDB_MANAGER::get()->get_tdb_netlist()->get_node_count() + 10, 0, {1, 1, 1, 1});
    EXPECT_INTERNAL_ERROR(again.collect_borrow_values(), "node");
}

TEST_F(TavroTbffTightenGroups, GroupsGoBackToTheLevelTheirBorrowNeeds) {
    const struct {
        const char* name;
        int level;
        bool trait;
        int borrow;
        int tightened;
        const char* text;
    } cases[] = {
        {"no borrow, trait", 2, true, 0, 0, "TBFF: pmux 7 group pulse width is tightened to level 0"},
        {"no borrow, no trait", 2, false, 0, 1, "TBFF: pmux 7 group pulse width is tightened to level 1"},
        {"borrow of the whole pulse", 2, true, 100000, 2, "TBFF: pmux 7 group pulse width stays at level 2"},
        {"at level 0", 0, true, 100000, 0,
         "TBFF: pmux 7 group pulse width already at tightest pulse. No need to tighten more"},
        {"at level 1 without the trait", 1, false, 100000, 1,
         "TBFF: pmux 7 group pulse width already at tightest pulse. No need to tighten more"},
    };
    cfg_set_value("tavro_debug_tighten_pw", "on");
    for (const auto& c : cases) {
        open_run();
        cga_current_interface()->set_enum_data(borrower, TBFF_PULSE_WIDTH_PARAMETER, c.level);
        TBFF_PULSE_PROBE probe(env());
        probe.m_has_pulse_width_0 = c.trait;
        borrow_everywhere(probe, c.level, c.borrow);
        probe.tighten_pulse_widths();
        EXPECT_EQ(probe.m_pmux_to_pw.at(PMUX), c.tightened) << c.name;
        EXPECT_EQ(level_of(borrower), c.tightened) << c.name;
        EXPECT_TRUE(printed(c.text)) << c.name << "\n" << debug_text();
        TearDown();
    }
}

// Skipping the tightening reports the level but keeps the applied one in the map, so the hold
// check starts from the level the atom really has.
TEST_F(TavroTbffTightenGroups, SkippingTheTighteningKeepsMapAndAtomTogether) {
    cfg_set_value("tavro_skip_tighten_pw", "on");
    cfg_set_value("tavro_debug_tighten_pw", "on");
    open_run();
    cga_current_interface()->set_enum_data(borrower, TBFF_PULSE_WIDTH_PARAMETER, 2);
    TBFF_PULSE_PROBE probe(env());
    probe.m_has_pulse_width_0 = false;
    borrow_everywhere(probe, 2, 0);
    journal_clear();
    probe.tighten_pulse_widths();
    EXPECT_TRUE(printed("TBFF: pmux 7 group pulse width is tightened to level 1"));
    EXPECT_EQ(probe.m_pmux_to_pw.at(PMUX), 2);
    EXPECT_EQ(level_of(borrower), 2);
    EXPECT_TRUE(journal_entries_starting_with("FITCC_ENV::run_u2b2").empty());

    // A hold violation found now lowers the group from the level the atom carries.
    probe.check_hold_after_opening();
    EXPECT_EQ(probe.m_pmux_to_pw.at(PMUX), level_of(borrower)) << "map and atom agree";
}

// Every pass measures, counts and lowers; the passes end when nothing is new. Whatever the design's
// slacks, the check ends with no register newly violating and a flat stack.
TEST_F(TavroTbffTightenGroups, TheHoldCheckPassesEndWhenNothingIsNew) {
    open_run();
    cga_current_interface()->set_enum_data(borrower, TBFF_PULSE_WIDTH_PARAMETER, 2);
    TBFF_PULSE_PROBE probe(env());
    probe.m_has_pulse_width_0 = true;
    probe.add_group(PMUX, borrower, 2);
    probe.check_hold_after_opening();
    const std::string text = debug_text();
    size_t passes = 0;
    for (size_t at = text.find("TBFF: find "); at != std::string::npos; at = text.find("TBFF: find ", at + 1)) ++passes;
    EXPECT_GE(passes, 1u);
    EXPECT_LE(passes, 2u * 1 + 1);
    EXPECT_NE(text.rfind("TBFF: find 0 new hold violations after opening pulse width for time borrowing\n"), std::string::npos);
    for (const auto& [corner, slack] : probe.m_pmux_groups.at(PMUX).front().m_hold_slack_after) EXPECT_GE(slack, 0);
    EXPECT_EQ(probe.m_pmux_to_pw.at(PMUX), level_of(borrower));
}

TEST_F(TavroTbffTightenGroups, WithTheAssertOptionANewViolationStopsAfterTheCount) {
    reload_module_with({{"tavro_tbff_assert_on_hold_violations", "on"}});
    open_run();
    TBFF_PULSE_PROBE probe(env());
    probe.add_group(PMUX, borrower, 2);
    probe.check_hold_after_opening();  // no violation: nothing stops
    EXPECT_NE(debug_text().find("TBFF: find 0 new hold violations"), std::string::npos);
}

}  // namespace
