// Time borrowing of time-borrowing registers: the borrow moves setup slack within the pulse
// window and its clip limits; a wider pulse raises the register's hold requirement.
#include "tsm_fixture.h"

namespace {

class TsmBorrow : public TSM_FIXTURE {
protected:
    // r1 -> two LUTs -> r2 (borrows time) -> r3, analysed in the slow-hot corner.
    void SetUp() override {
        TSM_FIXTURE::SetUp();
        r1 = reg("r1", nullptr);
        CDB_ATOM_NODE* l1 = lut("l1", {out(r1)});
        CDB_ATOM_NODE* l2 = lut("l2", {out(l1)});
        r2 = reg("r2", out(l2));
        r3 = reg("r3", out(r2));
        cga_current_interface()->set_time_data(r2, CGA_TIME_BORROW, 1);
    }
    void analyse_slow_hot() {
        analyse();
        ASSERT_TRUE(sta_set_corners_for_analysis(std::vector<TDB_TIMING_MODEL>{slow_hot}, {STA_LONG_AND_SHORT_PATH}));
        ASSERT_TRUE(sta_full_update_timing());
    }
    // Moves the clock period so that r2's setup slack becomes `slack` (without borrowing).
    void set_r2_setup_slack(int slack) {
        const int now = node_slack(r2, slow_hot, true);
        ASSERT_TRUE(sta_set_clock_constraints({{"clk", clock->get_id(), sta_get_clock_constraints()[0].period_ps - now + slack}}));
        ASSERT_TRUE(sta_full_update_timing());
        ASSERT_EQ(node_slack(r2, slow_hot, true), slack);
    }

    const TDB_TIMING_MODEL slow_hot = models().front();
    CDB_ATOM_NODE *r1 = nullptr, *r2 = nullptr, *r3 = nullptr;
};

TEST_F(TsmBorrow, BorrowingTakesWhatSetupNeedsFromTheNextStage) {
    analyse_slow_hot();
    ASSERT_TRUE(node_of(r2)->get_flags() & TDB_NODE_TIME_BORROWING);
    set_r2_setup_slack(-50);
    const int r3_before = node_slack(r3, slow_hot, true);

    sta_create_empty_borrow_db();
    ASSERT_TRUE(sta_full_update_timing());
    EXPECT_EQ(node_slack(r2, slow_hot, true), -50);  // an empty borrow database borrows nothing

    ASSERT_TRUE(sta_compute_optimal_time_borrowing(false));
    TDB_BORROW_DB* db = tdb().get_corner_manager()->get_current_borrow_db(corner(slow_hot));
    EXPECT_TRUE(db->have_data_for_node(node_of(r2)->get_id()));
    EXPECT_EQ(db->get_borrow(node_of(r2)->get_id()), (std::array<int, 2>{50, 50}));
    EXPECT_EQ(node_slack(r2, slow_hot, true), 0);
    EXPECT_EQ(node_slack(r3, slow_hot, true), r3_before - 50);

    // A clip limits the borrow from then on.
    EXPECT_TRUE(db->clip_borrow_for_node(node_of(r2)->get_id(), {20, 30}));
    EXPECT_FALSE(db->clip_borrow_for_node(node_of(r2)->get_id(), {20, 30}));
    ASSERT_TRUE(sta_full_update_timing());
    EXPECT_EQ(node_slack(r2, slow_hot, true), -30);
    ASSERT_TRUE(sta_compute_optimal_time_borrowing(false));
    EXPECT_EQ(node_slack(r2, slow_hot, true), -30);
}

TEST_F(TsmBorrow, BorrowStopsAtThePulseWindowOfTheClockInput) {
    analyse_slow_hot();
    const int window = tdb_register_clock_pin(node_of(r2))->get_micro_delay(TDB_MICRO_PULSE_RISE, corner(slow_hot));
    ASSERT_EQ(window, PTI_CORNER_DELAYS(slow_hot).pulse(0));
    EXPECT_EQ(node_of(r2)->get_micro_delay(TDB_MICRO_PULSE_RISE, corner(slow_hot)), 0) << "the register keeps no pulse";
    set_r2_setup_slack(-window - 40);
    ASSERT_TRUE(sta_compute_optimal_time_borrowing(false));
    EXPECT_EQ(node_slack(r2, slow_hot, true), -40);
    // Only borrowing registers borrow.
    EXPECT_FALSE(tdb().get_corner_manager()->get_current_borrow_db(corner(slow_hot))->have_data_for_node(node_of(r3)->get_id()));
}

// Each node holds one entry per latch clock; the borrow is the largest of its two rise and two
// fall values, and a clip limits every entry. A node only clipped has an empty table.
TEST(TsmBorrowDb, EntriesHoldTwoRiseAndTwoFallBorrowsPerLatchClock) {
    TDB_BORROW_DB db;
    db.set_clock_borrows(4, 0, {10, 40, 70, 20});
    db.set_clock_borrows(4, 1, {50, 0, 0, 5});
    EXPECT_EQ(db.get_borrow(4), (std::array<int, 2>{50, 70}));
    EXPECT_TRUE(db.clip_borrow_for_node(4, {45, 60}));
    EXPECT_EQ(db.begin()->second.at(0), (TDB_BORROW_DB::BORROWS{10, 40, 60, 20}));
    EXPECT_EQ(db.get_borrow(4), (std::array<int, 2>{45, 60}));
    db.set_borrow(4, 90, 90);  // kept below the limits
    EXPECT_EQ(db.get_borrow(4), (std::array<int, 2>{45, 60}));

    EXPECT_FALSE(db.clip_borrow_for_node(9, {1, 1}));
    EXPECT_TRUE(db.have_data_for_node(9));
    EXPECT_TRUE(std::next(db.begin())->second.empty());
    db.set_borrow(9, 5, 5);
    EXPECT_EQ(db.get_borrow(9), (std::array<int, 2>{1, 1}));
}

TEST_F(TsmBorrow, AWiderPulseRaisesTheHoldRequirementAndCanFailHold) {
    cga_current_interface()->set_time_data(r3, CGA_TIME_BORROW, 1);
    route(out(r2), r3->get_input_term_by_type(DB_PORT_D), {wire(DEV_ELEMENT_WIRE_SHORT, 0), wire(DEV_ELEMENT_LAB_RE, 0)});
    analyse();
    std::vector<int> narrow;
    for (const TDB_TIMING_MODEL& model : models()) narrow.push_back(node_slack(r3, model, false));
    cga_current_interface()->set_enum_data(r3, PTI_LEVEL_PARAMETER, 2);
    analyse();
    const auto list = models();
    for (size_t m = 0; m < list.size(); ++m) {
        SCOPED_TRACE(list[m].get_debug_string());
        const PTI_CORNER_DELAYS delays(list[m]);
        EXPECT_EQ(node_slack(r3, list[m], false), narrow[m] - (delays.pulse(2) - delays.pulse(0)));
    }
    EXPECT_GE(narrow[0], 0);
    EXPECT_LT(node_slack(r3, slow_hot, false), 0);
}

}  // namespace
