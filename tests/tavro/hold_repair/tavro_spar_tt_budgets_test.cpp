// The timing tamer's budgets and criticalities: one path's arcs, the running criticality, the
// reference delay of an earlier iteration, the iterms sharing a leaf's routing, filtered arcs,
// and the budgets of connections the router tears up on its own.
#include "tavro_spar_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "project/project_netlist_builder.h"
#include "test_support.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

using TT_BUDGET = std::pair<int32_t, int32_t>;

// The tests give hand-written arc records to the spar object and read back the budgets and
// criticalities it computes. A test builds sinks in a small netlist, fills a record for each
// through arc(), runs budget_reroute_path() or the router's callback, and compares the results
// with worked numbers. The records live in m_affected_arcs, keyed by iterm, so a sink needs its
// record before its path is budgeted. A path is listed from the root down to the leaf.
class TavroSparTtBudgets : public TAVRO_SCRIPTED_SPAR_FIXTURE {
protected:
    void SetUp() override {
        open_scripted(false);
        // By default no iterm shares its routing, so budget_reroute_path() returns an empty list
        // unless a test replaces this function.
        spar->shared = [](CDB_ATOM_ITERM*) { return std::vector<CDB_ATOM_ITERM*>(); };
    }

    // Builds a LUT with one input and a driver of its own, so no two sinks made here lie on the
    // same net. The returned input term is the key for the arc records.
    CDB_ATOM_ITERM* sink(const std::string& name) {
        CDB_ATOM_OTERM* driver = out(b.lut(name + "_driver", std::span<CDB_ATOM_OTERM* const>(), 0x1));
        return b.lut(name, std::span<CDB_ATOM_OTERM* const>(&driver, 1), 0x2)->get_input_term_by_type(DB_PORT_DATAA);
    }
    // A record with the normalised slack, setup slack, hold slack, delays.
    ARC_INFO& arc(CDB_ATOM_ITERM* iterm, int32_t norm, int32_t setup, int32_t hold, int32_t min_delay, int32_t max_delay) {
        // The lookup creates the record when the iterm has none yet. The reference goes back to
        // the caller so that a test can change further fields, such as the goal.
        ARC_INFO& record = spar->m_affected_arcs[iterm];
        record.norm_setup_slack = norm;
        record.setup_slack = setup;
        record.hold_slack = hold;
        record.min_delay = min_delay;
        record.max_delay = max_delay;
        record.selected = ARC_INFO::SELECTED;
        return record;
    }
    // Dereferences the lookup directly, so the iterm must already have a record.
    TT_BUDGET budget(CDB_ATOM_ITERM* iterm) {
        const ARC_INFO& record = *spar->get_arc_info(iterm);
        return {record.min_delay_budget, record.max_delay_budget};
    }

    CDB_ATOM_NETLIST netlist{"tt_budgets"};
    PROJECT_NETLIST_BUILDER b{&netlist};
};

TEST_F(TavroSparTtBudgets, OneArcBudgets) {
    struct CASE {
        const char* what;
        int32_t norm, setup, hold, min_delay, max_delay;
        TT_BUDGET expected;
    };
    // The maximum is the max delay plus the normalised slack less 100: 800 + 250 - 100 = 950. It
    // is raised to at least 50, and to 10 above the minimum when that is higher: 500 + 600 / 2 =
    // 800 gives 810. The minimum is 0 with ample hold slack, the min delay at hold 40, and the min
    // delay plus half the violation when hold is negative: 120 + 60 / 2 = 150.
    const CASE cases[] = {
        {"relaxed by the normalised slack", 250, -30, 400, 100, 800, {0, 950}},
        {"hold 40 lifts the minimum to the min delay", 250, -30, 40, 120, 800, {120, 950}},
        {"hold -60 adds half its size", 250, -30, -60, 120, 800, {150, 950}},
        {"no setup slack: no maximum", 250, INT_MAX, 100, 120, 800, {0, INT_MAX}},
        {"a maximum of 0 becomes 50", 0, -30, 100, 120, 90, {0, 50}},
        {"the relaxation stops at the limit", 900, -30, 400, 100, 800, {0, 1100}},
        {"the maximum rises above the minimum", 0, -30, -600, 500, 100, {800, 810}},
        {"no hold slack: no minimum", 250, -30, -INT_MAX, 120, 800, {0, 950}},
        {"unset delays count 0", 250, -30, -60, INT_MAX, INT_MAX, {30, 150}},
    };
    spar->m_max_tt_setup_slack = 400;
    for (const CASE& c : cases) {
        CDB_ATOM_ITERM* x = sink(c.what);
        arc(x, c.norm, c.setup, c.hold, c.min_delay, c.max_delay);
        EXPECT_TRUE(spar->budget_reroute_path({x}).empty()) << c.what;
        EXPECT_EQ(budget(x), c.expected) << c.what;
    }
}

// The middle arc has no slack and gets 0.9. The leaf's own slack of 200 out of 400 would give
// less, but it inherits the 0.9 from above. The root comes before the middle arc and keeps its
// 0.4, so the maximum runs downwards and not back up.
TEST_F(TavroSparTtBudgets, CriticalityIsTheRunningMaximumAlongThePath) {
    spar->m_max_tt_setup_slack = 400;
    CDB_ATOM_ITERM* path[] = {sink("root"), sink("middle"), sink("leaf")};
    const int32_t norms[] = {400, 0, 200};
    for (int i = 0; i < 3; ++i) arc(path[i], norms[i], -30, 400, 100, 800);
    spar->budget_reroute_path({path[0], path[1], path[2]});
    EXPECT_FLOAT_EQ(spar->get_arc_info(path[0])->criticality, 0.4f);
    EXPECT_FLOAT_EQ(spar->get_arc_info(path[1])->criticality, 0.9f);
    EXPECT_FLOAT_EQ(spar->get_arc_info(path[2])->criticality, 0.9f);

    // With the setting off, a path is still budgeted but the record's criticality stays at 0,
    // although a slack of 0 would otherwise give 0.9.
    cfg_set_value("tavro_spar_tt_set_criticalities", "off");
    CDB_ATOM_ITERM* alone = sink("alone");
    arc(alone, 0, -30, 400, 100, 800);
    spar->budget_reroute_path({alone});
    EXPECT_EQ(spar->get_arc_info(alone)->criticality, 0.0f);
}

TEST_F(TavroSparTtBudgets, CriticalityStaysBetweenPointFourAndPointNine) {
    struct CASE {
        int32_t largest, slack;
        float expected;
    };
    // The last case fits 0.4 + 0.5 * (1 - 50 / 100)^4 = 0.43125. Slack below zero is held at 0.9
    // and slack beyond the largest at 0.4. A largest slack of 0 or less must give 0.9 instead of a
    // division by zero, which is why the loop also checks that the value is finite.
    const CASE cases[] = {
        {0, 0, 0.9f}, {0, -20, 0.9f}, {-10, 5, 0.9f}, {400, INT_MAX, 0.4f}, {100, -50, 0.9f}, {100, 500, 0.4f}, {100, 50, 0.43125f},
    };
    for (const CASE& c : cases) {
        const float value = spar_tt_criticality(c.largest, c.slack);
        EXPECT_TRUE(std::isfinite(value)) << c.largest << " " << c.slack;
        EXPECT_FLOAT_EQ(value, c.expected) << c.largest << " " << c.slack;
    }
    // Through a path, before any slack was seen.
    spar->m_max_tt_setup_slack = 0;
    CDB_ATOM_ITERM* x = sink("x");
    arc(x, 0, -30, 400, 100, 800);
    spar->budget_reroute_path({x});
    EXPECT_FLOAT_EQ(spar->get_arc_info(x)->criticality, 0.9f);
}

TEST_F(TavroSparTtBudgets, AnEarlierAchievedDelayIsTheReference) {
    spar->m_max_tt_setup_slack = 400;
    CDB_ATOM_ITERM* x = sink("x");
    spar->m_iteration = 1;
    // Iteration 1 looks back at entry 0, so the history needs one element before it is indexed.
    spar->m_historical_arcs.resize(1);
    ARC_INFO earlier;
    earlier.selected = ARC_INFO::SELECTED;
    earlier.achieved_max_delay = 600;
    earlier.criticality = 0.7f;
    // History is keyed by logical port, whereas the current records are keyed by iterm pointer.
    spar->m_historical_arcs[0][TAVRO_IR_UTILS::logical_port_of(x)] = earlier;
    arc(x, 400, -30, 400, 100, 800);
    spar->budget_reroute_path({x});
    // The achieved 600 replaces the record's max delay of 800: 600 + 400 - 100 = 900, where the
    // record alone would give 1100. The earlier criticality of 0.7 likewise stands in place of the
    // 0.4 that a slack of 400 gives.
    EXPECT_EQ(budget(x), TT_BUDGET(0, 900));
    EXPECT_FLOAT_EQ(spar->get_arc_info(x)->criticality, 0.7f);
}

TEST_F(TavroSparTtBudgets, SharedIterms) {
    spar->m_max_tt_setup_slack = 400;
    CDB_ATOM_ITERM* leaf = sink("leaf");
    CDB_ATOM_ITERM* other = sink("other");
    spar->shared = [&](CDB_ATOM_ITERM* iterm) { return iterm == leaf ? std::vector{other} : std::vector<CDB_ATOM_ITERM*>(); };
    arc(leaf, 0, -30, 400, 100, 800);
    arc(other, 300, -30, 400, 100, 800);
    // The returned list names the iterms that received the leaf's budgets in addition to the path
    // itself.
    EXPECT_EQ(spar->budget_reroute_path({leaf}), std::vector{other});
    // The other iterm's own slack of 300 would allow a maximum of 1000. It takes the leaf's 800 +
    // 0 - 100 = 700 instead, because one routing serves both.
    EXPECT_EQ(budget(other), budget(leaf));
    EXPECT_FLOAT_EQ(spar->get_arc_info(other)->criticality, 0.9f);
    EXPECT_EQ(count_of(debug_text(), "\tCopying Delay Budgets to shared-Iterms"), 1);

    // A sharing iterm that is filtered out of re-routing cannot take the leaf's budgets, so the
    // copy stops with an internal error.
    spar->get_arc_info(other)->filter_state = ARC_INFO::NO_REROUTE;
    EXPECT_INTERNAL_ERROR(spar->budget_reroute_path({leaf}), "false");
    EXPECT_EQ(count_of(debug_text(), "Please mark a shared TLP term for rerouting"), 1);
}

TEST_F(TavroSparTtBudgets, FilteredArcs) {
    CDB_ATOM_ITERM* root = sink("root");
    CDB_ATOM_ITERM* leaf = sink("leaf");
    // One ignored arc leaves the whole path without budgets. The leaf would qualify by itself, yet
    // both records keep INT_MAX for minimum and maximum.
    arc(root, 100, -30, 400, 100, 800).goal = ARC_GOAL::IGNORE;
    arc(leaf, 100, -30, 400, 100, 800);
    EXPECT_TRUE(spar->budget_reroute_path({root, leaf}).empty());
    EXPECT_EQ(budget(root), TT_BUDGET(INT_MAX, INT_MAX));
    EXPECT_EQ(budget(leaf), TT_BUDGET(INT_MAX, INT_MAX));

    spar->get_arc_info(root)->goal = ARC_GOAL::FIX_SETUP;
    // A filter state of NO_REROUTE is handled differently from an ignored goal: budgeting such an
    // arc is an internal error, not a silent skip.
    spar->get_arc_info(leaf)->filter_state = ARC_INFO::NO_REROUTE;
    EXPECT_INTERNAL_ERROR(spar->budget_reroute_path({root, leaf}), "false");
    EXPECT_EQ(count_of(debug_text(), "Please mark this arc for rerouting if you're gonna budget it"), 1);
    // The first arc of a path must have a record, and this sink was given none.
    EXPECT_INTERNAL_ERROR(spar->budget_reroute_path({sink("none")}), "get_arc_info(first_arc)");
}

TEST_F(TavroSparTtBudgets, ASingleNodeTreeIsAPathOfItsOwn) {
    CDB_ATOM_ITERM* x = sink("x");
    arc(x, 250, -30, 400, 100, 800);
    SPAR_ITERM_FOREST& forest = spar->m_reroute_forest;
    // The node is both first and last root and has no children, so root and leaf coincide and the
    // walk over the forest must still yield one path.
    forest.first_root = forest.last_root = forest.allocate_node(x);
    spar->calculate_tt_delay_budgets();
    const SPAR_DELAY_TABLE table = spar->collect_forest_delay_budgets();
    ASSERT_EQ(table.size(), 1u);
    // The table holds one budget per arc of the connection, here a single entry: 800 + 250 - 100 =
    // 950.
    EXPECT_EQ(table.find(x)->value, (std::vector<HYDRA::DELAY_BUDGET>{{0, 950}}));
}

TEST_F(TavroSparTtBudgets, ConnectionsTornUpByTheRouter) {
    spar->m_max_tt_setup_slack = 400;
    CDB_ATOM_ITERM* first = sink("first");
    CDB_ATOM_ITERM* second = sink("second");
    CDB_ATOM_ITERM* unset = sink("unset");
    // With 100 standing in for the setup slack, the maximum is 200 + 100 - 100 = 200. The
    // substitute hold slack of 300 is ample, so the minimum is 0.
    arc(first, INT_MAX, INT_MAX, INT_MAX, 50, 200);     // slacks 100 and 300 in place of unset ones
    arc(second, 0, -30, -40, 120, 300);
    // Unlike in path budgeting, an unset max delay gives no maximum here. The minimum counts from
    // 0: 0 + 40 / 2 = 20.
    arc(unset, 0, -30, -40, INT_MAX, INT_MAX);
    const ARC_INFO before = *spar->get_arc_info(first);
    struct CASE {
        const char* what;
        std::vector<CDB_ATOM_ITERM*> arcs;
        bool criticalities;
        std::vector<HYDRA::DELAY_BUDGET> expected;
        float criticality;
    };
    // The second arc gets 120 + 40 / 2 = 140 and 300 + 0 - 100 = 200, and its zero slack lifts the
    // connection to 0.9. With criticalities off, the callback reports 0.6, not the 0 that a record
    // keeps.
    const CASE cases[] = {
        {"two arcs in order", {first, second}, true, {{0, 200}, {140, 200}}, 0.9f},
        {"unset delays: no maximum, minimum from 0", {unset}, true, {{20, INT_MAX}}, 0.9f},
        {"criticalities off", {first}, false, {{0, 200}}, 0.6f},
    };
    for (const CASE& c : cases) {
        cfg_set_value("tavro_spar_tt_set_criticalities", c.criticalities ? "on" : "off");
        std::vector<HYDRA::HYDRA_ITERM_INFO> infos(1);
        infos[0].iterm = c.arcs.back();
        // The arcs go in path order with the sink last, and the callback returns its budgets in
        // the same order.
        for (CDB_ATOM_ITERM* iterm : c.arcs) infos[0].arcs.push_back({iterm});
        EXPECT_TRUE(spar->auto_ripup_callback(infos)) << c.what;
        EXPECT_EQ(infos[0].delay_budgets, c.expected) << c.what;
        EXPECT_FLOAT_EQ(infos[0].criticality, c.criticality) << c.what;
    }
    // The callback writes its answer into the infos alone, so budgets already stored in a record
    // survive a tear-up.
    EXPECT_EQ(spar->get_arc_info(first)->max_delay_budget, before.max_delay_budget) << "records stay";
    // A connection with an arc that has no record cannot be budgeted and raises an internal error.
    std::vector<HYDRA::HYDRA_ITERM_INFO> missing(1);
    missing[0].arcs.push_back({sink("none")});
    EXPECT_INTERNAL_ERROR(spar->auto_ripup_callback(missing), "m_affected_arcs.exists(dest)");
}

}  // namespace
