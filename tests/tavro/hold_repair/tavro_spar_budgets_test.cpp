// Delay budgets of the re-route forest: one arc's minimum and maximum budget, a group's common
// pair, the forest's budget table and the history an iteration leaves.
#include "tavro_spar_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "project/project_netlist_builder.h"
#include "test_support.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// These tests skip the gathering: they write slacks, delays and carried budgets into the records
// and call the budget step directly. In every field INT_MAX stands for no slack, no delay or no
// budget, so a computed value must not be confused with it.
class TavroSparBudgets : public TAVRO_SCRIPTED_SPAR_FIXTURE {
protected:
    void SetUp() override {
        open_scripted(false);
    }

    // A new input with a driver of its own, so rows and group members do not share records.
    CDB_ATOM_ITERM* sink(const std::string& name) {
        CDB_ATOM_OTERM* driver = out(b.lut(name + "_driver", std::span<CDB_ATOM_OTERM* const>(), 0x1));
        return b.lut(name, std::span<CDB_ATOM_OTERM* const>(&driver, 1), 0x2)->get_input_term_by_type(DB_PORT_DATAA);
    }
    // The iterm's record in the present iteration, made on first use.
    ARC_INFO& arc(CDB_ATOM_ITERM* iterm) { return spar->m_affected_arcs[iterm]; }

    CDB_ATOM_NETLIST netlist{"budgets"};
    PROJECT_NETLIST_BUILDER b{&netlist};
};

// Each row uses a group of one iterm, so the result is that arc's own pair without the influence
// of other members.
TEST_F(TavroSparBudgets, OneArcBudgets) {
    struct CASE {
        const char* what;
        int32_t hold, setup, min_delay, max_delay, carried_min;
        int iteration;
        float frac;
        bool scale_positive;
        int32_t expected_min, expected_max;
    };
    // The minimum is the base delay less the hold slack, plus a guardband of 50 for a failing arc
    // from iteration 5, times the fraction, and not below 0: 100 + 30 + 50 = 180, or (100 + 31) *
    // 0.5 = 65 after truncation. A positive slack gets no guardband: 100 - 40 = 60, or 80 when
    // half of it counts. The maximum is the maximum delay plus the setup slack, 100 + 40 = 140,
    // also not below 0.
    const CASE cases[] = {
        {"base 5 at threshold 5 counts as 0", 0, INT_MAX, 5, INT_MAX, INT_MAX, 0, 1.0f, false, 0, INT_MAX},
        {"base 6 stays", 0, INT_MAX, 6, INT_MAX, INT_MAX, 0, 1.0f, false, 6, INT_MAX},
        {"base 0 stays", 0, INT_MAX, 0, INT_MAX, INT_MAX, 0, 1.0f, false, 0, INT_MAX},
        {"hold -30, iteration 5: guardband 50", -30, INT_MAX, 100, INT_MAX, INT_MAX, 5, 1.0f, false, 180, INT_MAX},
        {"hold -30, iteration 4: no guardband yet", -30, INT_MAX, 100, INT_MAX, INT_MAX, 4, 1.0f, false, 130, INT_MAX},
        {"hold +40 is spent", 40, INT_MAX, 100, INT_MAX, INT_MAX, 5, 1.0f, false, 60, INT_MAX},
        {"hold +40 scaled to half", 40, INT_MAX, 100, INT_MAX, INT_MAX, 5, 1.0f, true, 80, INT_MAX},
        {"hold +150 stops at 0", 150, INT_MAX, 100, INT_MAX, INT_MAX, 0, 1.0f, false, 0, INT_MAX},
        {"fraction 0.5", -31, INT_MAX, 100, INT_MAX, INT_MAX, 0, 0.5f, false, 65, INT_MAX},
        {"no hold slack: no minimum", INT_MAX, INT_MAX, 100, INT_MAX, INT_MAX, 0, 1.0f, false, INT_MAX, INT_MAX},
        {"setup -20 below a max delay of 10 stops at 0", INT_MAX, -20, INT_MAX, 10, INT_MAX, 0, 1.0f, false, INT_MAX, 0},
        {"setup +40 on 100", INT_MAX, 40, INT_MAX, 100, INT_MAX, 0, 1.0f, false, INT_MAX, 140},
        {"carried minimum used unchanged", -30, INT_MAX, 100, INT_MAX, 300, 5, 1.0f, false, 300, INT_MAX},
    };
    for (const CASE& c : cases) {
        // Both options are written for every row, also when they are off, so no row inherits the
        // setting of the one before.
        cfg_set_value("tavro_spar_hold_guardband_frac", std::to_string(c.frac));
        if (c.scale_positive) {
            cfg_set_on("tavro_spar_scale_positive_slacks");
        } else {
            cfg_set_value("tavro_spar_scale_positive_slacks", "off");
        }
        spar->m_iteration = c.iteration;
        // Gives each earlier iteration an empty table, so that the history has the length the
        // iteration number implies.
        spar->m_historical_arcs.resize(static_cast<size_t>(c.iteration));
        CDB_ATOM_ITERM* x = sink(c.what);
        ARC_INFO& record = arc(x);
        record.hold_slack = c.hold;
        record.setup_slack = c.setup;
        record.min_delay = c.min_delay;
        record.max_delay = c.max_delay;
        // A carried minimum takes the place of the calculation: the last row would otherwise give
        // 180, but keeps 300.
        record.min_delay_budget = c.carried_min;
        spar->set_group_delay_budgets({x});
        EXPECT_EQ(arc(x).min_delay_budget, c.expected_min) << c.what;
        EXPECT_EQ(arc(x).max_delay_budget, c.expected_max) << c.what;
    }
}

// A group is routed together, so its members must end with the same pair, whatever each had before
// and whatever their order in the group.
TEST_F(TavroSparBudgets, AGroupSharesOnePair) {
    struct MEMBER {
        int32_t min_budget, max_budget;  // carried budgets, INT_MAX for none
        int32_t hold = INT_MAX;
    };
    struct CASE {
        const char* what;
        std::vector<MEMBER> members;
        float ratio;
        int32_t expected_min, expected_max;
    };
    // The pair is the largest minimum and the smallest maximum, here 120 and 350. The maximum is
    // then raised to the minimum divided by the ratio if that is more: 120 / 0.25 = 480 raises it,
    // 120 / 2 = 60 does not. A ratio of 0 skips the division. A minimum of INT_MAX is left out of
    // the comparison; taken as a number it would win.
    const CASE cases[] = {
        {"largest minimum, smallest maximum, raised to the ratio", {{120, 400}, {90, 350}}, 0.25f, 120, 480},
        {"the ratio does not lower", {{120, 400}, {90, 350}}, 2.0f, 120, 350},
        {"a member without a minimum keeps the group's", {{120, 400}, {INT_MAX, 500}}, 2.0f, 120, 400},
        {"a member without a minimum first", {{INT_MAX, 500}, {120, 400}}, 2.0f, 120, 400},
        {"both 0: the maximum becomes 50", {{0, 0}}, 2.0f, 0, 50},
        {"no minimum: a maximum of 0 stays", {{INT_MAX, 0}}, 2.0f, INT_MAX, 0},
        {"ratio 0: no raise", {{120, 400}}, 0.0f, 120, 400},
    };
    for (const CASE& c : cases) {
        spar->m_hold_setup_delay_ratio = c.ratio;
        std::vector<CDB_ATOM_ITERM*> group;
        for (const MEMBER& member : c.members) {
            group.push_back(sink(std::string(c.what) + std::to_string(group.size())));
            ARC_INFO& record = arc(group.back());
            record.min_delay_budget = member.min_budget;
            record.max_delay_budget = member.max_budget;
            // With no hold slack and no carried minimum, a member has nothing to compute a minimum
            // from, which is what the INT_MAX rows rely on.
            record.hold_slack = member.hold;
        }
        spar->set_group_delay_budgets(group);
        for (CDB_ATOM_ITERM* iterm : group) {
            EXPECT_EQ(arc(iterm).min_delay_budget, c.expected_min) << c.what;
            EXPECT_EQ(arc(iterm).max_delay_budget, c.expected_max) << c.what;
        }
    }
}

// The two arcs are filtered in different ways, one by its goal and one by its filter state. Both
// have a failing hold slack, so an unfiltered arc would have been given a minimum budget.
TEST_F(TavroSparBudgets, FilteredArcsGetNoBudgetAndMayNotBeMixed) {
    CDB_ATOM_ITERM* ignored = sink("ignored");
    CDB_ATOM_ITERM* kept = sink("kept");
    arc(ignored) = ARC_INFO{};
    arc(ignored).goal = ARC_GOAL::IGNORE;
    arc(ignored).hold_slack = -30;
    arc(kept).filter_state = ARC_INFO::NO_REROUTE;
    arc(kept).hold_slack = -30;
    spar->set_group_delay_budgets({ignored, kept});
    EXPECT_EQ(arc(ignored).min_delay_budget, INT_MAX) << "every arc filtered: left alone";
    EXPECT_EQ(arc(kept).min_delay_budget, INT_MAX);

    // Now one member is to be re-routed and the other is not. No common pair can serve both, so
    // the step stops with an error.
    arc(kept).filter_state = ARC_INFO::REROUTE;
    EXPECT_INTERNAL_ERROR(spar->set_group_delay_budgets({ignored, kept}), "Inconsistent arc filtering on shared-TLP iterm group");
    EXPECT_INTERNAL_ERROR(spar->set_group_delay_budgets({sink("no record")}), "arc");
}

// The forest has a chain root, middle, leaf and a second tree of one node. It is first turned into
// the budget table and then saved, so both results are checked on the same nodes.
TEST_F(TavroSparBudgets, TheForestGivesEachLeafItsPathAndIsKeptAsHistory) {
    CDB_ATOM_ITERM* root = sink("root");
    CDB_ATOM_ITERM* middle = sink("middle");
    CDB_ATOM_ITERM* leaf = sink("leaf");
    CDB_ATOM_ITERM* alone = sink("alone");
    SPAR_ITERM_FOREST& forest = spar->m_reroute_forest;
    const int top = forest.first_root = forest.last_root = forest.allocate_node(root);
    const int mid = forest.append_child(top, middle);
    forest.append_child(mid, leaf);
    forest.link_after(top, forest.allocate_node(alone));
    // A released node, as merges leave them: unlinked and on the free list.
    const int gone = forest.allocate_node(nullptr);
    // The marker and the free list are set by hand, so the table must skip this node and the saved
    // copy must keep it in place.
    forest.nodes[gone].prev_sibling = SPAR_ITERM_FOREST::RELEASED;
    forest.free_head = gone;
    forest.free_count = 1;
    const int32_t budgets[][2] = {{10, 100}, {20, 200}, {30, 300}};
    int level = 0;
    // Selects the three arcs of the chain but not alone: that one still gets its entry in the
    // budget table but is left out of the history.
    for (CDB_ATOM_ITERM* iterm : {root, middle, leaf}) {
        arc(iterm).min_delay_budget = budgets[level][0];
        arc(iterm).max_delay_budget = budgets[level][1];
        arc(iterm).selected = ARC_INFO::SELECTED;
        ++level;
    }
    arc(alone).min_delay_budget = 5;
    arc(alone).max_delay_budget = 6;

    const SPAR_DELAY_TABLE table = spar->collect_forest_delay_budgets();
    // Two entries, because the table is keyed by leaf; root and middle appear as steps on the path
    // to leaf and have no entry themselves.
    ASSERT_EQ(table.size(), 2u);
    const std::vector<HYDRA::DELAY_BUDGET> path{{10, 100}, {20, 200}, {30, 300}};
    EXPECT_EQ(table.find(leaf)->value, path) << "three pairs, the root's first";
    EXPECT_EQ(table.find(alone)->value, (std::vector<HYDRA::DELAY_BUDGET>{{5, 6}})) << "a tree of one node";

    // Saving iteration 1 with nothing saved before must still put the data at index 1, so both
    // histories grow to two entries.
    spar->m_iteration = 1;
    spar->save_iteration_history();
    ASSERT_EQ(spar->m_historical_arcs.size(), 2u);
    ASSERT_EQ(spar->m_historical_reroute_forests.size(), 2u);
    const SPAR_HISTORY_TABLE& saved = spar->m_historical_arcs[1];
    EXPECT_EQ(saved.size(), 3u) << "only the selected records";
    EXPECT_EQ(saved.find(TAVRO_IR_UTILS::logical_port_of(leaf))->value.min_delay_budget, 30);
    EXPECT_FALSE(saved.contains(TAVRO_IR_UTILS::logical_port_of(alone)));
    const SPAR_PORT_FOREST& copy = spar->m_historical_reroute_forests[1];
    // Node ids are kept in the copy, including the released one, so parent and sibling links can
    // be compared index by index. The values change from iterms to logical ports.
    ASSERT_EQ(copy.nodes.size(), forest.nodes.size());
    EXPECT_EQ(copy.free_head, gone);
    EXPECT_EQ(copy.free_count, 1);
    for (size_t id = 0; id < forest.nodes.size(); ++id) {
        EXPECT_EQ(copy.nodes[id].prev_sibling, forest.nodes[id].prev_sibling);
        // The released node has no iterm to translate, so its marker above is the one thing
        // compared.
        if (int(id) == gone) continue;
        EXPECT_EQ(copy.nodes[id].parent, forest.nodes[id].parent);
        EXPECT_EQ(copy.nodes[id].next_sibling, forest.nodes[id].next_sibling);
        EXPECT_EQ(copy.nodes[id].value, TAVRO_IR_UTILS::logical_port_of(forest.nodes[id].value));
    }
    EXPECT_EQ(copy.first_root, forest.first_root);
    EXPECT_EQ(copy.last_root, forest.last_root);
}

// The same iterm is the value of two root nodes, which would give one leaf two paths in a table
// that holds one per iterm.
TEST_F(TavroSparBudgets, ALeafListedTwiceStops) {
    CDB_ATOM_ITERM* leaf = sink("twice");
    SPAR_ITERM_FOREST& forest = spar->m_reroute_forest;
    forest.first_root = forest.allocate_node(leaf);
    forest.link_after(forest.first_root, forest.allocate_node(leaf));
    // Creates a default record, so that the error comes from the duplicate and not from a missing
    // record.
    arc(leaf);
    EXPECT_INTERNAL_ERROR(spar->collect_forest_delay_budgets(),
                          "Duplicate ITERM " + TAVRO_IR_UTILS::iterm_to_string(leaf));
}

}  // namespace
