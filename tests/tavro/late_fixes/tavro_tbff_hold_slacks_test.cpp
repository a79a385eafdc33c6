// The minimum hold slack per corner and the family-50 object's slack calculator.
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "tavro_tbff_fixture.h"
#include "tsm/tsm_sta_constraints.h"

#include <climits>

namespace {

// The slow corner is shown 40, 12 and -90. The last is refused for lack of a launch clock, so 12
// remains; had it been accepted, -90 would have won.
TEST(TavroTbffHoldSlacks, TheHelperKeepsTheMinimumPerCornerOfTheSlacksItAccepts) {
    // The table is keyed by the corner's address, so the same two objects must serve the results
    // and the lookups.
    const TDB_CORNER slow(0, TDB_TIMING_MODEL()), fast(1, TDB_TIMING_MODEL());
    STA_CORNER_RESULT slow_result, fast_result;
    slow_result.corner = &slow;
    fast_result.corner = &fast;
    const struct {
        const STA_CORNER_RESULT* corner;
        STA_SLACK slack;
    } shown[] = {
        {&slow_result, {40, 0, 0, 100}},
        {&fast_result, {-5, 0, 0, 100}},
        {&slow_result, {12, 0, 0, 100}},
        {&slow_result, {-90, -1, 0, 0}},  // no launch clock: refused
        {&fast_result, {INT_MAX, 0, 0, 0}},  // no slack: refused
    };
    TBFF_CORNER_SLACKS slacks;
    TBFF_OPTIMIZATION_HV::HOLD_SLACK_PER_CORNER_HELPER helper(&slacks);
    for (const auto& s : shown) {  // as a slack calculator presents them
        const STA_SLACK_CALCULATOR_HELPER presented(*s.corner, false, s.slack, nullptr);
        // The validity check comes first, as on_slack is meant for accepted slacks.
        if (helper.is_valid_slack(presented)) helper.on_slack(presented);
    }
    EXPECT_EQ(slacks.size(), 2u);
    EXPECT_EQ(slacks.at(&slow), 12);
    EXPECT_EQ(slacks.at(&fast), -5);
}

// Changes the copy, then the original, and checks that neither change reaches the other objects.
// Both copy construction and assignment are covered, since a table shared by pointer could slip
// through either of them.
TEST(TavroTbffHoldSlacks, ACopiedRegisterOwnsItsSlackTables) {
    const TDB_CORNER corner(0, TDB_TIMING_MODEL());
    TBFF_REGISTER original(nullptr, nullptr, 1, 7);
    original.m_hold_slack_before.insert(&corner, 10);
    original.m_hold_slack_after.insert(&corner, -3);
    TBFF_REGISTER copy(original);
    copy.m_hold_slack_before.at(&corner) = 99;
    copy.m_hold_slack_after.erase(&corner);
    TBFF_REGISTER assigned(nullptr, nullptr, 0, 0);
    assigned = original;
    // Changed after the assignment: the assigned register must still hold -3, while the original
    // shows 5.
    original.m_hold_slack_after.at(&corner) = 5;
    EXPECT_EQ(original.m_hold_slack_before.at(&corner), 10);
    EXPECT_EQ(original.m_hold_slack_after.at(&corner), 5);
    EXPECT_EQ(assigned.m_hold_slack_after.at(&corner), -3);
    EXPECT_EQ(assigned.m_pmux_id, 7);
    EXPECT_EQ(copy.m_hold_slack_before.at(&corner), 99);
}

// The worst setup slack of a node in the slow corner, as a calculator presents it.
struct WORST_SETUP : STA_SLACK_CALCULATOR_SIGNOFF_CALLBACK_BASE {
    void on_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override {
        if (helper.is_long_path_analysis() && !helper.get_timing_model().is_hold_only())
            worst = std::min(worst, helper.compute_slack());
    }
    // INT_MAX stands for no setup slack seen yet and lets the first real one win the minimum.
    int worst = INT_MAX;
};

class TavroTbffCalculator : public TAVRO_TBFF_FIXTURE {};

// Builds the object once and reads slacks through its calculator before and after a constraint
// change, so a calculator holding on to old results would fail.
TEST_F(TavroTbffCalculator, TheObjectsCalculatorReadsTheLatestUpdate) {
    open_run();
    const TBFF_OPTIMIZATION_HV optimization(env());
    const TDB_NODE* node = optimization.netlist()->get_tdb_node_from_oterm(borrower->get_output_term_by_type(DB_OPORT_REGOUT));
    ASSERT_NE(node, nullptr);
    STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    ASSERT_TRUE(engine->update_timing());
    WORST_SETUP before;
    optimization.slack_calculator()->iterate_over_node_slacks(before, node);
    // Without a real slack here the comparison below would be meaningless, and adding 300 to
    // INT_MAX would overflow.
    ASSERT_NE(before.worst, INT_MAX);

    // Lengthening the period from 2000 to 2300 ps gives each setup path on this clock 300 ps more,
    // so the worst slack must rise by exactly that.
    ASSERT_TRUE(sta_set_clock_constraints({{"clk", clock->get_id(), PERIOD_PS + 300}}));
    ASSERT_TRUE(engine->update_timing());
    WORST_SETUP after;
    optimization.slack_calculator()->iterate_over_node_slacks(after, node);
    EXPECT_EQ(after.worst, before.worst + 300);
}

}  // namespace
