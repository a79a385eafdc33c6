// The failing-arc collection's work on one arc: the failure classes, the goal table with the
// records of earlier iterations, the budgets carried over, and the slack adjustments. The history
// is a table of records per iteration that the test writes.
#include "hold_repair/tavro_spar_collect.h"

#include "project/project_netlist_builder.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <optional>
#include <string>

namespace {

// The first flag says that the arc is routed, the second that it may be re-routed.
constexpr SPAR_ARC_ROUTING SPAR_ROUTABLE{true, true};

// Each test calls spar_collect_arc for one arc with slacks, settings and routing it chooses, then
// reads the counts and tables of a fresh SPAR_THREAD_DATA. The step sees earlier iterations
// through lookup alone, so writing to history is enough to give the arc a past.
class TavroSparCollect : public testing::Test {
protected:
    CDB_ATOM_NETLIST netlist{"top"};
    PROJECT_NETLIST_BUILDER b{&netlist};
    // Built by sink while the fixture is constructed, so netlist and b have to be declared above
    // it.
    CDB_ATOM_ITERM* iterm = sink("sink");
    std::map<int, ARC_INFO> history;  // iteration -> the arc's record
    // Reads history at each call, so a test may rewrite the map between two collections. Null
    // means that the iteration has no record. The iterm is not part of the question: the same
    // answer is given for any arc collected with this lookup.
    SPAR_HISTORY_LOOKUP lookup = [this](int iteration) -> const ARC_INFO* {
        const auto found = history.find(iteration);
        return found == history.end() ? nullptr : &found->second;
    };

    // The data input of a LUT driven by another.
    CDB_ATOM_ITERM* sink(const std::string& name) {
        CDB_ATOM_OTERM* driver = out(b.lut(name + "_driver", std::span<CDB_ATOM_OTERM* const>(), 0x1));
        return b.lut(name, std::span<CDB_ATOM_OTERM* const>(&driver, 1), 0x2)->get_input_term_by_type(DB_PORT_DATAA);
    }
    static ARC_INFO arc(int hold, int setup) {
        ARC_INFO a;
        a.hold_slack = hold;
        a.setup_slack = setup;
        return a;
    }
    // At the default iteration 0 there is nothing earlier to look up, so a failing arc counts as
    // new.
    static SPAR_COLLECTION_SETTINGS settings(int iteration = 0) {
        SPAR_COLLECTION_SETTINGS s;
        s.iteration = iteration;
        return s;
    }
};

// Setup slack is INT_MAX in these rows, so hold alone decides the class. An arc lands in one class
// at most: repairable, too large, non-routable or near-critical.
TEST_F(TavroSparCollect, HoldSlacksAreSortedIntoTheFailureClasses) {
    struct CASE {
        const char* what;
        int hold;
        SPAR_ARC_ROUTING routing;
        bool halo;
        uint32_t hold_total, over_15ps;
        int64_t tns;
        bool too_large, non_routable, near_critical, near_flag;
    };
    // The limits are exact: -4999 is repairable and -5000 is too large, -15 is not over 15 ps and
    // -16 is, 19 is near-critical and 20 is not. Whether the arc can be re-routed is asked before
    // the size, so -6000 on a fixed arc is listed as non-routable. The near flag is set when a
    // near-critical arc is routed but cannot be re-routed.
    const CASE cases[] = {
        {"at the maximum: too large, not counted", -5000, SPAR_ROUTABLE, false, 0, 0, 0, true, false, false, false},
        {"just below the maximum: repairable", -4999, SPAR_ROUTABLE, false, 1, 1, -4999, false, false, false, false},
        {"-15 is not over 15 ps", -15, SPAR_ROUTABLE, false, 1, 0, -15, false, false, false, false},
        {"-16 is", -16, SPAR_ROUTABLE, false, 1, 1, -16, false, false, false, false},
        {"-INT_MAX is no slack", -INT_MAX, SPAR_ROUTABLE, false, 0, 0, 0, false, false, false, false},
        {"0 is met", 0, SPAR_ROUTABLE, false, 0, 0, 0, false, false, false, false},
        {"failing without routing", -100, {false, false}, false, 0, 0, 0, false, true, false, false},
        {"failing, routed, not re-routable", -100, {true, false}, false, 0, 0, 0, false, true, false, false},
        {"too large and not re-routable: listed only as non-routable", -6000, {true, false}, false, 0, 0, 0, false, true,
         false, false},
        {"halo: 0 is near-critical", 0, SPAR_ROUTABLE, true, 0, 0, 0, false, false, true, false},
        {"halo: 19 on a fixed arc, flagged", 19, {true, false}, true, 0, 0, 0, false, false, true, true},
        {"halo: 20 is not close", 20, SPAR_ROUTABLE, true, 0, 0, 0, false, false, false, false},
        {"halo: no routing, never near-critical", 5, {false, false}, true, 0, 0, 0, false, false, false, false},
        {"halo off", 5, SPAR_ROUTABLE, false, 0, 0, 0, false, false, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SPAR_THREAD_DATA data;
        SPAR_COLLECTION_SETTINGS s = settings();
        s.halo_for_hold = c.halo;
        spar_collect_arc(data, s, iterm, arc(c.hold, INT_MAX), c.routing, lookup);
        EXPECT_EQ(data.hold_total, c.hold_total);
        // The history is empty, so every counted failure is also a new one.
        EXPECT_EQ(data.hold_new, c.hold_total);
        EXPECT_EQ(data.hold_over_15ps, c.over_15ps);
        EXPECT_EQ(data.hold_tns, c.tns);
        // Without a counted failure the worst slack must stay at INT_MAX, not at the slack of an
        // arc that was sorted out.
        EXPECT_EQ(data.hold_wns, c.hold_total ? c.hold : INT_MAX);
        EXPECT_EQ(data.too_large.contains(iterm), c.too_large);
        EXPECT_EQ(data.non_routable.contains(iterm), c.non_routable);
        ASSERT_EQ(data.near_critical.contains(iterm), c.near_critical);
        if (c.near_critical) {
            EXPECT_EQ(data.near_critical.find(iterm)->value, std::make_pair(iterm, c.near_flag));
        }
        EXPECT_EQ(data.arcs.contains(iterm), c.hold_total == 1);
    }
}

// With a minimum failure of 10 a slack of exactly -10 is left alone, so the limit itself does not
// count as a failure.
TEST_F(TavroSparCollect, TheMinimumFailureIsNotRepairedAndTheSumDoesNotOverflow) {
    SPAR_THREAD_DATA data;
    SPAR_COLLECTION_SETTINGS s = settings();
    s.min_hold_failure = 10;
    spar_collect_arc(data, s, iterm, arc(-10, INT_MAX), SPAR_ROUTABLE, lookup);
    EXPECT_EQ(data.hold_total, 0u);

    s.min_hold_failure = 0;
    s.max_hold_failure = INT_MAX;
    s.count_only = true;
    // -INT_MAX + 1 is the lowest value that is still a slack, and its size is just below the
    // maximum of INT_MAX. Three of them come to about -6.4 billion, which needs the 64-bit sum.
    // The mode that counts without recording lets the same arc be collected three times.
    for (int i = 0; i < 3; ++i) spar_collect_arc(data, s, iterm, arc(-INT_MAX + 1, INT_MAX), SPAR_ROUTABLE, lookup);
    EXPECT_EQ(data.hold_tns, 3 * int64_t{-INT_MAX + 1});
}

// The goal of an arc by its earlier record: previous goal x hold repairable x setup failing x
// attempts left x last iteration x tavro_spar_fix_setup.
TEST_F(TavroSparCollect, GoalTable) {
    using G = ARC_GOAL;
    // A row without prev is an arc with no earlier record. Its attempts column is then unused, and
    // the expected attempts start from 3.
    struct CASE {
        std::optional<G> prev;
        bool repairable, setup_fails;
        uint8_t attempts;
        bool last, fix;
        std::optional<G> goal;  // none: not recorded
        uint32_t ignored, setup_total;
        uint8_t attempts_left = 0;
        bool relaxed = false;  // the previous record achieved more than its maximum budget
    };
    // A setup repair costs one attempt (2 becomes 1), a plain hold repair costs none, and staying
    // in RELAX_HOLD costs one for either failure. Hold goes before setup when both fail on a new
    // arc. In the last iteration a hold failure with a record falls back, while a setup failure is
    // ignored if the arc is new and repaired if it has attempts left. With 0 attempts a setup
    // failure is ignored, and a hold failure falls back after FIX_SETUP or RELAX_HOLD.
    const CASE cases[] = {
        {std::nullopt, true, false, 0, false, true, G::FIX_HOLD, 0, 0, 3},
        {std::nullopt, true, true, 0, true, true, G::FIX_HOLD, 0, 0, 3},
        {std::nullopt, false, true, 0, false, true, G::FIX_SETUP, 0, 1, 2},
        {std::nullopt, false, true, 0, true, true, std::nullopt, 1, 0},
        {std::nullopt, false, true, 0, false, false, std::nullopt, 1, 0},
        {G::FIX_HOLD, true, false, 3, true, true, G::FALLBACK, 0, 0, 3},
        {G::INVALID, true, false, 3, true, true, G::FALLBACK, 0, 0, 3},
        {G::FIX_HOLD, true, false, 3, false, true, G::FIX_HOLD, 0, 0, 3},
        {G::FIX_HOLD, false, true, 2, false, true, G::FIX_SETUP, 0, 1, 1},
        {G::FIX_HOLD, false, true, 2, true, true, G::FIX_SETUP, 0, 1, 1},
        {G::FIX_HOLD, false, true, 0, false, true, std::nullopt, 1, 0},  // mended: no wrap to 255
        {G::FIX_HOLD, false, true, 2, false, false, std::nullopt, 1, 0},
        {G::FIX_SETUP, true, false, 2, false, true, G::FIX_HOLD, 0, 0, 2},
        {G::FIX_SETUP, false, true, 2, false, true, G::FIX_SETUP, 0, 1, 1},
        {G::FIX_SETUP, false, true, 2, false, true, G::RELAX_HOLD, 0, 1, 1, true},
        {G::FIX_SETUP, true, false, 0, false, true, G::FALLBACK, 0, 0, 0},
        {G::FIX_SETUP, false, true, 0, false, true, std::nullopt, 1, 0},
        {G::RELAX_HOLD, true, false, 2, false, true, G::RELAX_HOLD, 0, 0, 1},
        {G::RELAX_HOLD, true, false, 2, false, false, std::nullopt, 0, 0},
        {G::RELAX_HOLD, false, true, 2, false, true, G::RELAX_HOLD, 0, 1, 1},
        {G::RELAX_HOLD, false, true, 2, false, false, std::nullopt, 1, 0},
        {G::RELAX_HOLD, true, false, 0, false, true, G::FALLBACK, 0, 0, 0},
        {G::RELAX_HOLD, false, true, 0, false, true, std::nullopt, 1, 0},
        {G::MAINTAIN, true, false, 0, false, true, G::FIX_HOLD, 0, 0, 0},
        {G::FALLBACK, false, true, 1, false, true, G::FIX_SETUP, 0, 1, 0},
        {G::IGNORE, false, true, 0, false, true, std::nullopt, 1, 0},
        {G::INVALID, true, false, 3, false, true, G::INVALID, 0, 0, 3},
        {G::INVALID, false, true, 3, false, true, std::nullopt, 1, 0},
    };
    // Iteration 3 is then the last one. Its rows have a record at iteration 0 alone, so the search
    // must go back over two iterations without one; the other rows run at iteration 1, directly
    // after the record.
    constexpr int NUM_ITER = 4;
    for (const CASE& c : cases) {
        const std::string label = std::string("prev ") + (c.prev ? TAVRO_IR_UTILS::arc_goal_name(*c.prev) : "none") +
                                  (c.repairable ? ", hold" : "") + (c.setup_fails ? ", setup" : "") + ", attempts " +
                                  std::to_string(c.attempts) + (c.last ? ", last" : "") + (c.fix ? "" : ", fix off") +
                                  (c.relaxed ? ", relaxed" : "");
        SCOPED_TRACE(label);
        history.clear();
        if (c.prev) {
            ARC_INFO& p = history[0];
            p.goal = *c.prev;
            p.attempts_left = c.attempts;
            p.max_delay_budget = 400;
            // 450 is above the maximum budget of 400, so the earlier setup repair missed its
            // budget and the next goal is RELAX_HOLD; 350 is within it and leaves FIX_SETUP.
            p.achieved_max_delay = c.relaxed ? 450 : 350;
        }
        SPAR_THREAD_DATA data;
        SPAR_COLLECTION_SETTINGS s = settings(c.last ? NUM_ITER - 1 : 1);
        s.num_iter = NUM_ITER;
        s.fix_setup = c.fix;
        spar_collect_arc(data, s, iterm, arc(c.repairable ? -50 : 10, c.setup_fails ? -30 : 10), SPAR_ROUTABLE, lookup);
        EXPECT_EQ(data.ignored_setup, c.ignored);
        EXPECT_EQ(data.setup_total, c.setup_total);
        // A setup failure is new when the arc has no earlier record, whatever that record's goal
        // was.
        EXPECT_EQ(data.setup_new, c.prev ? 0u : c.setup_total);
        ASSERT_EQ(data.arcs.contains(iterm), c.goal.has_value());
        if (!c.goal) continue;
        const ARC_INFO& recorded = data.arcs.find(iterm)->value;
        EXPECT_EQ(recorded.goal, *c.goal);
        EXPECT_EQ(recorded.attempts_left, c.attempts_left);
        EXPECT_EQ(recorded.selected, ARC_INFO::SELECTED);
        // With a record the value is copied from it, and the test leaves it unset there; an arc
        // without a record starts at 3.
        EXPECT_EQ(recorded.max_attempts, c.prev ? 0 : 3);
        if (*c.goal == G::RELAX_HOLD) {
            // The earlier budget of 400 is kept as the limit, not the 450 that the routing
            // reached.
            EXPECT_EQ(recorded.max_delay_budget, 400);
        }
    }
}

// Budgets of earlier iterations: walking back from the present one, the record before the first
// met slack gives the budget; an iteration without a record lets the one before it give it.
TEST_F(TavroSparCollect, BudgetsAreCarriedOverThreeIterationsOfHistory) {
    // The achieved delay of 0 is below every maximum budget here, so no row turns into RELAX_HOLD,
    // and two attempts are enough for the setup repair.
    auto record = [](ARC_GOAL goal, int hold, int setup, int min_budget, int max_budget) {
        ARC_INFO a = arc(hold, setup);
        a.goal = goal;
        a.attempts_left = 2;
        a.min_delay_budget = min_budget;
        a.max_delay_budget = max_budget;
        a.achieved_max_delay = 0;
        return a;
    };
    struct CASE {
        const char* what;
        std::map<int, ARC_INFO> history;
        int hold, setup;
        ARC_GOAL goal;
        int min_budget, max_budget;
    };
    // In the first row hold fails now and at iteration 2 and is met at iteration 1 (30), so the
    // minimum is that of iteration 0, 100. Setup is met now (10), so the maximum is that of
    // iteration 2, 700. In the third row hold is met at iteration 2, but the record before it is
    // ignored, so the minimum comes from iteration 0. In the last row the maximum stays INT_MAX,
    // as setup is what is being repaired.
    const CASE cases[] = {
        {"met at iterations 2 and 1: the records before them give the budgets",
         {{0, record(ARC_GOAL::FIX_HOLD, -40, 50, 100, 900)},
          {1, record(ARC_GOAL::FIX_HOLD, 30, -5, 120, 800)},
          {2, record(ARC_GOAL::FIX_HOLD, -10, 20, 140, 700)}},
         -20, 10, ARC_GOAL::FALLBACK, 100, 700},
        {"iteration 2 without a record: iteration 1 gives both, then nothing is met",
         {{0, record(ARC_GOAL::FIX_HOLD, -40, -5, 100, 900)}, {1, record(ARC_GOAL::FIX_HOLD, -30, -5, 120, 800)}},
         -20, -10, ARC_GOAL::FALLBACK, 120, 800},
        {"an ignored record before a met slack does not count",
         {{0, record(ARC_GOAL::FIX_HOLD, -40, 50, 100, 900)},
          {1, record(ARC_GOAL::IGNORE, 30, 20, 120, 800)},
          {2, record(ARC_GOAL::FIX_HOLD, 10, 20, 140, 700)}},
         -20, 10, ARC_GOAL::FALLBACK, 100, 700},
        {"a setup repair takes the minimum budget only",
         {{0, record(ARC_GOAL::FIX_HOLD, -40, 50, 100, 900)},
          {1, record(ARC_GOAL::FIX_HOLD, 30, -5, 120, 800)},
          {2, record(ARC_GOAL::FIX_SETUP, -10, -5, 140, 700)}},
         10, -10, ARC_GOAL::FIX_SETUP, 140, INT_MAX},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        history = c.history;
        SPAR_THREAD_DATA data;
        SPAR_COLLECTION_SETTINGS s = settings(3);
        s.num_iter = 4;  // iteration 3 is the last: a hold failure with a record falls back
        spar_collect_arc(data, s, iterm, arc(c.hold, c.setup), SPAR_ROUTABLE, lookup);
        ASSERT_TRUE(data.arcs.contains(iterm));
        const ARC_INFO& recorded = data.arcs.find(iterm)->value;
        EXPECT_EQ(recorded.goal, c.goal);
        EXPECT_EQ(recorded.min_delay_budget, c.min_budget);
        EXPECT_EQ(recorded.max_delay_budget, c.max_budget);
    }
}

// The first arc fails both hold and setup, the second setup alone. Counting takes in the first and
// leaves the second out of both setup counts, yet the worst setup arc is still tracked.
TEST_F(TavroSparCollect, CountOnlyCountsHoldAndRecordsNothing) {
    history[0].goal = ARC_GOAL::FIX_HOLD;
    SPAR_THREAD_DATA data;
    SPAR_COLLECTION_SETTINGS s = settings(1);
    s.count_only = true;
    spar_collect_arc(data, s, iterm, arc(-50, -30), SPAR_ROUTABLE, lookup);
    CDB_ATOM_ITERM* fresh = sink("fresh");
    // Needs its own lookup, since the fixture's would hand it the record written for iterm.
    spar_collect_arc(data, s, fresh, arc(10, -30), SPAR_ROUTABLE, [](int) { return nullptr; });
    EXPECT_EQ(data.both_total, 1u);
    EXPECT_EQ(data.both_new, 0u) << "the arc has an earlier record";
    EXPECT_EQ(data.setup_total + data.ignored_setup, 0u);
    EXPECT_TRUE(data.arcs.empty());
    EXPECT_EQ(data.worst_setup_iterm, iterm) << "equal slacks: the smaller logical port";
}

// Both arcs have a setup slack of -30, so the worst one is decided by logical port. If the first
// one merged won, the result would depend on the order in which the threads' data are added.
TEST_F(TavroSparCollect, MergeAddsCountsAndKeepsTheWorstSetupArcWhateverTheOrder) {
    CDB_ATOM_ITERM* other = sink("other");
    SPAR_THREAD_DATA first, second;
    spar_collect_arc(first, settings(), other, arc(-10, -30), SPAR_ROUTABLE, lookup);
    spar_collect_arc(second, settings(), iterm, arc(-20, -30), SPAR_ROUTABLE, lookup);
    for (const bool reversed : {false, true}) {
        SPAR_THREAD_DATA total;
        spar_merge_counts(total, reversed ? second : first);
        spar_merge_counts(total, reversed ? first : second);
        EXPECT_EQ(total.both_total, 2u);
        // The total is the sum, -10 - 20 = -30, while the worst slack is the minimum, -20.
        EXPECT_EQ(total.hold_tns, -30);
        EXPECT_EQ(total.hold_wns, -20);
        EXPECT_EQ(total.worst_setup_iterm, iterm);
        EXPECT_EQ(total.worst_setup_slack, -30);
    }
}

TEST(TavroSparAdjustedSlack, NoSlackStaysAndTheRestSaturates) {
    struct CASE {
        int slack, adjustment, expected;
    };
    // The adjustment is subtracted: -30 - 5 = -35 and 100 + 20 = 120. INT_MAX and -INT_MAX mean no
    // slack and come back unchanged. Other results stop one short of them, so -INT_MAX + 2 less 5
    // gives -INT_MAX + 1; a real slack must not turn into a missing one, and the subtraction must
    // not overflow.
    const CASE cases[] = {
        {INT_MAX, -10, INT_MAX}, {INT_MAX, 10, INT_MAX}, {-INT_MAX, 1, -INT_MAX}, {-INT_MAX, 5, -INT_MAX},
        {-30, 5, -35},           {100, -20, 120},        {-INT_MAX + 2, 5, -INT_MAX + 1}, {INT_MAX - 3, -10, INT_MAX - 1},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(spar_adjusted_slack(c.slack, c.adjustment), c.expected) << c.slack << " - " << c.adjustment;
}

}  // namespace
