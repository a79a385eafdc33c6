// The parts of a re-route pass that work on a small hand-routed design: the merged forest, the
// pass table and its shared-TLP rings, the budget callback's budgets, the criticality filter, the
// budget of one leaf, the current delays without the change manager, and the routing records.
#include "hold_repair/tavro_ir_utils_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cut.h"
#include "setup_repair/tavro_irtt_callback_budgets.h"
#include "setup_repair/tavro_irtt_current_delays.h"
#include "setup_repair/tavro_irtt_leaf_budget.h"
#include "setup_repair/tavro_irtt_reroute_order.h"
#include "setup_repair/tavro_irtt_routing_info.h"
#include "test_support.h"

#include <cmath>
#include <map>
#include <sstream>

namespace {

using BUDGETS = std::vector<HYDRA::DELAY_BUDGET>;

// The tests build their terminals from fresh registers. A call to sink makes one and returns its
// data input, and passing driver_of of an earlier terminal as the driver chains registers one
// behind another. Chains of this kind stand for connections that run through several register
// segments.
class TavroIrttRerouteParts : public TAVRO_IR_SOURCE_FIXTURE {
protected:
    // The data input of a new register driven by `driver` (the source when null).
    CDB_ATOM_ITERM* sink(const std::string& name, CDB_ATOM_OTERM* driver = nullptr) {
        return reg(name, driver ? driver : out(source))->get_input_term_by_type(DB_PORT_D);
    }
    static CDB_ATOM_OTERM* driver_of(const CDB_ATOM_ITERM* data) { return out(data->get_my_node()); }
    // In an empty forest the new node must be entered by hand as both ends of the root list, since
    // there is no last root to link behind. The node id is returned so that callers can append
    // children below it.
    static int add_root(IRTT_ITERM_FOREST& forest, CDB_ATOM_ITERM* iterm) {
        const int node = forest.allocate_node(iterm);
        if (forest.last_root == -1) {
            forest.first_root = forest.last_root = node;
        } else {
            forest.link_after(forest.last_root, node);
        }
        return node;
    }
    // Returns the first live node holding the terminal, or -1 when none does. It can't show by
    // itself that a terminal is placed once, so the merge test also checks the node count.
    static int node_of(const IRTT_ITERM_FOREST& forest, const CDB_ATOM_ITERM* iterm) {
        for (const int node : forest.live_nodes())
            if (forest.nodes[node].value == iterm) return node;
        return -1;
    }
    // Parent -1 stands for the list of roots. The values come back in sibling order, so comparing
    // them with a literal list checks the order as well as the membership.
    static std::vector<CDB_ATOM_ITERM*> children(const IRTT_ITERM_FOREST& forest, int parent) {
        std::vector<CDB_ATOM_ITERM*> values;
        for (int child = forest.first_child_of(parent); child != -1; child = forest.nodes[child].next_sibling)
            values.push_back(forest.nodes[child].value);
        return values;
    }
    // Looks through all the debug text gathered since the last msg_clear_debug_lines, so a loop
    // over cases has to clear the text first or an earlier case's message could satisfy a later
    // one.
    static bool printed(const std::string& text) { return debug_text().find(text) != std::string::npos; }
};

TEST_F(TavroIrttRerouteParts, MergedForestPlacesASharedItermOnceAndSortsEverySiblingList) {
    CDB_ATOM_ITERM* a = sink("a");
    CDB_ATOM_ITERM* b = sink("b");
    CDB_ATOM_ITERM* c = sink("c");
    CDB_ATOM_ITERM* d = sink("d");
    CDB_ATOM_ITERM* e = sink("e");
    // The sorted lists expected below are written out by letter, so they hold only if the port
    // order really ranks these terminals from a to e. Asserting it first separates a changed
    // naming order from a broken merge.
    ASSERT_TRUE(ITERM_PORT_ORDER()(a, b) && ITERM_PORT_ORDER()(b, c) && ITERM_PORT_ORDER()(c, d) && ITERM_PORT_ORDER()(d, e));
    // The first forest: c with children b and a (out of order). The second: a with d below it,
    // then a root e.
    std::map<CDB_ATOM_ITERM*, IRTT_ITERM_FOREST> forests;
    // This reference stays good when the second forest is added, because inserting into a std::map
    // does not move the elements already in it.
    IRTT_ITERM_FOREST& first = forests[c];
    const int top = add_root(first, c);
    first.append_child(top, b);
    first.append_child(top, a);
    IRTT_ITERM_FOREST& second = forests[e];
    second.append_child(add_root(second, a), d);
    add_root(second, e);
    const std::vector<IRTT_ARC_ENTRY> entries{{ARC_INFO{}, c}, {ARC_INFO{}, e}};

    // The merge gets each entry's forest through this callback, keyed by the entry's terminal. The
    // two forests hold three nodes each, six in all, and the terminal they share brings the merged
    // count down to five.
    const IRTT_ITERM_FOREST merged =
        irtt_merge_iterm_forests(entries, [&](CDB_ATOM_ITERM* iterm) { return forests.at(iterm); });
    EXPECT_EQ(merged.live_node_count(), 5u) << "a is placed once";
    EXPECT_EQ(children(merged, -1), (std::vector<CDB_ATOM_ITERM*>{c, e}));
    EXPECT_EQ(children(merged, node_of(merged, c)), (std::vector<CDB_ATOM_ITERM*>{a, b}));
    EXPECT_EQ(children(merged, node_of(merged, a)), std::vector<CDB_ATOM_ITERM*>{d}) << "below a's first placement";
}

TEST_F(TavroIrttRerouteParts, PassTableNumbersTheNodesAndLinksSharedTlpRings) {
    CDB_ATOM_ITERM* top = sink("top");
    CDB_ATOM_ITERM* l1 = sink("l1");
    CDB_ATOM_ITERM* l2 = sink("l2");
    CDB_ATOM_ITERM* alone = sink("alone");
    IRTT_ITERM_FOREST forest;
    const int root = add_root(forest, top);
    const int n1 = forest.append_child(root, l1);
    const int n2 = forest.append_child(root, l2);
    const int n3 = forest.append_child(root, alone);
    // Each list names the other leaves sharing the TLP and leaves out the leaf itself. The inner
    // node top has no list at all, so if the table builder asked for it, at() would throw: the
    // question may be put for leaves only.
    std::map<CDB_ATOM_ITERM*, std::vector<CDB_ATOM_ITERM*>> shared{{l1, {l2}}, {l2, {l1}}, {alone, {}}};
    IRTT_ARC_TABLE arc_info;
    // One of the four terminals has a record beforehand. Its slack must be carried into the pass
    // table, while the other three records have to be created along the way.
    arc_info[l1].setup_slack = -40;

    IRTT_ARC_TABLE pass = irtt_pass_arc_table(forest, arc_info, [&](CDB_ATOM_ITERM* i) { return shared.at(i); });
    EXPECT_EQ(arc_info.size(), 4u) << "every node's record is made";
    EXPECT_EQ(pass[l1].setup_slack, -40);
    for (const auto& [iterm, node] : std::vector<std::pair<CDB_ATOM_ITERM*, int>>{{top, root}, {l1, n1}, {l2, n2}, {alone, n3}}) {
        EXPECT_EQ(pass[iterm].node_id, node);
        EXPECT_EQ(pass[iterm].selected, ARC_INFO::SELECTED);
    }
    // Two leaves on one TLP point at each other, which closes the ring: n1 leads to n2 and n2 back
    // to n1. Following the links from either one visits both and ends where it began.
    EXPECT_EQ(pass[l1].next_same_tlp_node, n2);
    EXPECT_EQ(pass[l2].next_same_tlp_node, n1);
    EXPECT_EQ(pass[alone].next_same_tlp_node, n3) << "a ring of one";
    EXPECT_EQ(pass[top].next_same_tlp_node, -1) << "not a leaf";

    // The allocation's results go back whole, the pass's links taken out.
    pass[l1].setup_slack = -15;
    // Node ids and ring links are meaningful just for the forest of one pass. The write-back keeps
    // the changed slack and the selected mark but resets both links to -1, so that a later pass
    // can't follow ids of a forest that is gone.
    irtt_write_back_pass_arcs(forest, pass, arc_info);
    EXPECT_EQ(arc_info[l1].setup_slack, -15);
    EXPECT_EQ(arc_info[l1].selected, ARC_INFO::SELECTED);
    EXPECT_EQ(arc_info[l1].node_id, -1);
    EXPECT_EQ(arc_info[l1].next_same_tlp_node, -1);

    // The new partner was not added to the forest and so has no node that a ring link could name.
    // Building the table must stop with an internal error here and not leave a broken ring.
    shared[alone] = {sink("outside")};
    IRTT_ARC_TABLE fresh;
    EXPECT_INTERNAL_ERROR(irtt_pass_arc_table(forest, fresh, [&](CDB_ATOM_ITERM* i) { return shared.at(i); }),
                          "prev_id != KGL::INVALID_ID");
}

TEST_F(TavroIrttRerouteParts, CallbackBudgetsPerZipiRegister) {
    // source -> r0 -> r1 -> sink register: t0 = r0's data input, t1 = r1's.
    CDB_ATOM_ITERM* t0 = sink("r0");
    CDB_ATOM_ITERM* t1 = sink("r1", driver_of(t0));
    CDB_ATOM_ITERM* last = sink("last", driver_of(t1));
    IRTT_ARC_TABLE arc_info;
    const auto set = [&](CDB_ATOM_ITERM* iterm, int delay, int slack) {
        arc_info[iterm].max_delay = delay;
        arc_info[iterm].norm_setup_slack = slack;
    };
    set(last, 300, 150);  // maxDB 350
    set(t1, 200, 120);    // maxDB 220
    set(t0, 400, 500);    // maxDB 800
    // Only t1 has a list in the plan. Its values of 77 and 66 are far from the 220 its record
    // would give, so the expected budgets show which source was used.
    IRTT_DELAY_TABLE plan;
    plan[t1] = BUDGETS{{0, 77}, {0, 66}};  // the plan's list: index 1 is taken for two registers
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, float> criticalities;
    IRTT_CALLBACK_TABLES tables{arc_info, plan, criticalities};

    struct CASE {
        size_t arcs;
        BUDGETS expected;
    };
    // One arc takes the terminal's own record: 300 + 150 - 100 = 350. With two arcs, t1's segment
    // takes entry 0 of its list, 77, and the final segment gets a flat 100. With three, t0 has no
    // list and gets 400 + 500 - 100 = 800, t1 now takes entry 1, 66, and the final segment is
    // again 100.
    for (const CASE& c : std::vector<CASE>{{1, {{0, 350}}}, {2, {{0, 77}, {0, 100}}}, {3, {{0, 800}, {0, 66}, {0, 100}}}}) {
        SCOPED_TRACE(c.arcs);
        HYDRA::HYDRA_ITERM_INFO info{nullptr, last, std::vector<HYDRA::CONNECTION_ARC>(c.arcs), {}, 0.0f};
        irtt_fill_connection_budgets(info, tables, IRTT_CALLBACK_SETTINGS{});
        EXPECT_EQ(info.delay_budgets, c.expected);
    }
    // A connection may have at most three arcs, which is two registers and the terminal. A fourth
    // raises an internal error.
    HYDRA::HYDRA_ITERM_INFO four{nullptr, last, std::vector<HYDRA::CONNECTION_ARC>(4), {}, 0.0f};
    EXPECT_INTERNAL_ERROR(irtt_fill_connection_budgets(four, tables, IRTT_CALLBACK_SETTINGS{}),
                          "iterm_info_vec[index].arcs.size() <= 3");
}

// The budget is the delay plus the normalised slack less the offset, here 100, unless the plan
// lists a value for the asked index. A result below the delay is raised to the delay, and an unset
// delay or slack gives INT_MAX.
TEST_F(TavroIrttRerouteParts, MaxBudgetOfATerminal) {
    CDB_ATOM_ITERM* t = sink("t");
    struct CASE {
        const char* name;
        int delay;
        int slack;
        BUDGETS listed;  // none: no list in the plan
        size_t index;
        int expected;
        bool from_cache;
        const char* text;
    };
    // The formula case is 300 + 150 - 100 = 350. With a slack of 50 the sum is 250, so the delay
    // of 300 is returned and the shortfall is printed. Two values of 2,000,000,000 add up to
    // 3,999,999,900 after the offset, more than an int holds, and must come out as INT_MAX instead
    // of wrapping to a negative budget.
    const CASE cases[] = {
        {"formula", 300, 150, {}, 0, 350, false, nullptr},
        {"below the delay", 300, 50, {}, 0, 300, false, "maxDB (250) is less than delay (300)"},
        {"from the plan", 300, 150, {{0, 1}, {0, 2}}, 1, 2, true, nullptr},
        {"plan's list too short", 300, 150, {{0, 1}}, 1, 350, false, "hold 1 entries, none for index 1"},
        {"unset slack", 300, INT_MAX, {}, 0, INT_MAX, false, nullptr},
        {"new record", INT_MAX, INT_MAX, {}, 0, INT_MAX, false, nullptr},
        {"sum past the int32 edge", 2'000'000'000, 2'000'000'000, {}, 0, INT_MAX, false, nullptr},
        {"sum below the int32 edge", 500, -2'147'483'000, {}, 0, 500, false, "is less than delay (500)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the messages of the case before, several of which share the same wording.
        msg_clear_debug_lines();
        IRTT_ARC_TABLE arc_info;
        arc_info[t].max_delay = c.delay;
        arc_info[t].norm_setup_slack = c.slack;
        IRTT_DELAY_TABLE plan;
        // An empty list in the case means that the plan has no entry for the terminal, which is
        // different from an entry holding too few values.
        if (!c.listed.empty()) plan[t] = c.listed;
        KTL::DENSE_HASH<CDB_ATOM_ITERM*, float> criticalities;
        IRTT_CALLBACK_TABLES tables{arc_info, plan, criticalities};
        const IRTT_MAX_BUDGET budget = irtt_max_delay_budget(t, c.index, tables, 100);
        EXPECT_EQ(budget.max_budget, c.expected);
        EXPECT_EQ(budget.from_cache, c.from_cache);
        // A case without a text makes no claim about the debug output; it does not assert that
        // nothing was printed.
        if (c.text) {
            EXPECT_TRUE(printed(c.text)) << debug_text();
        }
    }
}

TEST_F(TavroIrttRerouteParts, CallbackCriticality) {
    CDB_ATOM_ITERM* cold = sink("cold");
    CDB_ATOM_ITERM* hot = sink("hot");
    IRTT_ARC_TABLE arc_info;
    IRTT_DELAY_TABLE plan;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, float> criticalities;
    criticalities[hot] = 1.0f;
    // The tables refer to the maps declared above and don't copy them, which is why a record
    // created during the call can be seen in criticalities afterwards.
    IRTT_CALLBACK_TABLES tables{arc_info, plan, criticalities};
    struct CASE {
        CDB_ATOM_ITERM* iterm;
        bool use_criticality;
        float expected;
    };
    // The cold terminal has no entry, reads as 0 and is lifted to the lower limit of 0.2. The hot
    // one reads 1 and is held at the upper limit of 0.9. With the option off, the stored 1 is
    // ignored and a fixed 0.6 is given.
    for (const CASE& c : {CASE{cold, true, 0.2f}, CASE{hot, true, 0.9f}, CASE{hot, false, 0.6f}}) {
        HYDRA::HYDRA_ITERM_INFO info{nullptr, c.iterm, std::vector<HYDRA::CONNECTION_ARC>(1), {}, 0.0f};
        IRTT_CALLBACK_SETTINGS settings;
        settings.use_criticality = c.use_criticality;
        irtt_fill_connection_budgets(info, tables, settings);
        EXPECT_FLOAT_EQ(info.criticality, c.expected);
    }
    EXPECT_TRUE(criticalities.contains(cold)) << "read with creation";
}

TEST(TavroIrttCriticalityFilter, FunctionsAtOneHalf) {
    struct CASE {
        int function;
        float expected;
    };
    const CASE cases[] = {{0, 0.9f * std::cbrt(0.5f)},
                          {1, 0.2f + 0.7f / float(1.0 + std::exp(4.8))},
                          {2, 0.55f},
                          {3, 0.5f},
                          {7, 0.5f}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.function);
        EXPECT_NEAR(irtt_filter_criticality(0.5f, {c.function, 0.9f, 0.2f}), c.expected, 1e-6);
    }
    // At the two ends of the input range the default settings must land exactly on the lower and
    // the upper limit.
    EXPECT_FLOAT_EQ(irtt_filter_criticality(0.0f, {}), 0.2f);
    EXPECT_FLOAT_EQ(irtt_filter_criticality(1.0f, {}), 0.9f);
}

TEST(TavroIrttLeafBudget, WorkedLeaves) {
    struct CASE {
        const char* name;
        BUDGETS current;
        IRTT_ARC_SLACK budgeted;
        std::optional<IRTT_ARC_SLACK> first_arc;
        float slope;
        bool faster_route;
        int max_db;
        BUDGETS budgets;
    };
    // The relaxation comes from the first value less the second, the arc's slack less that of its
    // domain: -20 - (-120) = 100. It is positive when the arc is better off than its domain's
    // worst.
    const IRTT_ARC_SLACK worked{-20, -120};
    // The test for a faster route is strict: in the second case 10 + 340 equals 300 + 50, so there
    // is none, yet a budget is still computed. The floor case gives 550 - 500 - 100 = -50, which
    // is raised to the estimate of 340, and 290 remains after the cell's 50. With two or three
    // segments the cell delay stays out of the sum, and the middle segment's 200 + 100 - 100 is
    // raised to 300.
    const CASE cases[] = {
        // 10 + (300 + 40) < 500 + 50; relax min(100, 200): maxDB max(650 - 100, 340), less the cell.
        {"worked leaf", {{0, 500}}, worked, std::nullopt, -1.0f, true, 550, {{0, 500}}},
        {"no faster route", {{0, 300}}, worked, std::nullopt, -1.0f, false, 350, {{0, 300}}},
        {"relaxation capped at 2R", {{0, 500}}, {100, -400}, std::nullopt, -1.0f, true, 650, {{0, 600}}},
        // slope 0.5 of 500 is 250, no cap: 550 + 250 - 100.
        {"slope", {{0, 500}}, {100, -400}, std::nullopt, 0.5f, true, 700, {{0, 650}}},
        // 0.5 * 101 = 50.5, truncated.
        {"slope truncates", {{0, 500}}, {1, -100}, std::nullopt, 0.5f, true, 500, {{0, 450}}},
        {"floor at the estimate", {{0, 500}}, {-500, 0}, std::nullopt, -1.0f, true, 340, {{0, 290}}},
        {"unset slack", {{0, 500}}, {INT_MAX, -120}, std::nullopt, -1.0f, true, INT_MAX, {{0, INT_MAX}}},
        {"unset domain slack", {{0, 500}}, {-20, INT_MAX}, std::nullopt, -1.0f, true, INT_MAX, {{0, INT_MAX}}},
        {"two segments", {{0, 500}, {0, 30}}, worked, std::nullopt, -1.0f, true, 500, {{0, 500}, {0, 100}}},
        // d0 200 + first 150 against 10 + 300; first arc 150 + min(80, 200) - 100.
        {"three segments", {{0, 150}, {0, 200}, {0, 40}}, worked, IRTT_ARC_SLACK{-40, -120}, -1.0f, true, 300,
         {{0, 130}, {0, 300}, {0, 100}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The call overwrites the maximum delays with budgets in place, so it works on a copy and
        // the case keeps its input.
        BUDGETS segments = c.current;
        IRTT_BUDGET_SETTINGS settings;
        // A slope of -1 selects the capped relaxation. The cases with 0.5 multiply the slack
        // difference by it, and no cap applies.
        settings.slope = c.slope;
        const IRTT_LEAF_BUDGET leaf = irtt_budget_leaf(segments, {300, 40}, 50, c.budgeted, c.first_arc, settings);
        EXPECT_EQ(leaf.faster_route, c.faster_route);
        EXPECT_EQ(leaf.max_db, c.max_db);
        EXPECT_EQ(segments, c.budgets);
    }
    BUDGETS four(4, {0, 1});
    EXPECT_INTERNAL_ERROR(irtt_budget_leaf(four, {}, 0, {}, std::nullopt, {}), "db_vec.size() <= 3");
}

TEST(TavroIrttLeafBudget, FixedOffsetWithoutRelaxation) {
    IRTT_BUDGET_SETTINGS settings;
    // With relaxation on, unset slacks would make the budget INT_MAX, as two of the worked leaves
    // show. Getting a finite 450 from them here proves that this path does not read the slacks.
    settings.relax_max_db = false;
    BUDGETS segments{{0, 500}};
    // max(550 - 100, 340), less the cell; the slacks do not count.
    EXPECT_EQ(irtt_budget_leaf(segments, {300, 40}, 50, {INT_MAX, INT_MAX}, std::nullopt, settings).max_db, 450);
    EXPECT_EQ(segments, (BUDGETS{{0, 400}}));
}

TEST_F(TavroIrttRerouteParts, RerouteOrderIsSlackThenLogicalPort) {
    CDB_ATOM_ITERM* a = sink("a");
    CDB_ATOM_ITERM* b = sink("b");
    CDB_ATOM_ITERM* c = sink("c");
    // The two terminals with slack -10 are entered in reverse port order. A stable sort on slack
    // alone would leave c before a, so the expected result needs the port as the tie-breaker.
    std::vector<std::pair<CDB_ATOM_ITERM*, int>> order{{c, -10}, {b, -50}, {a, -10}};
    irtt_sort_reroute_iterms(order);
    EXPECT_EQ(order, (std::vector<std::pair<CDB_ATOM_ITERM*, int>>{{b, -50}, {a, -10}, {c, -10}}));
}

TEST_F(TavroIrttRerouteParts, CurrentDelaysFromArcRecords) {
    // source -> placed register p -> z (zipi, on no site) -> leaf.
    CDB_ATOM_ITERM* p_in = sink("p");
    CDB_ATOM_ITERM* z_in = sink("z", driver_of(p_in));
    CDB_ATOM_ITERM* leaf = sink("leaf", driver_of(z_in));
    CDB_ATOM_ITERM* bare = sink("bare");
    // Both registers carry the zipi setting, so it is the location alone that tells them apart.
    // The walk from the leaf goes on through a zipi register without a site and stops at one that
    // has been placed.
    for (CDB_ATOM_ITERM* data : {p_in, z_in}) data->get_my_node()->add_setting(CDB_SETTING_REGISTER_ZIPI);
    p_in->get_my_node()->set_location_index(3);
    z_in->get_my_node()->set_location_index(-1);
    IRTT_ARC_TABLE arc_info;
    arc_info[leaf].min_delay = 10;
    arc_info[leaf].max_delay = 20;
    arc_info[z_in].min_delay = 30;
    arc_info[z_in].max_delay = 40;
    // The large value would stand out in the result if the walk went one register too far.
    arc_info[p_in].max_delay = 999;  // behind the placed register: not reached
    IRTT_ITERM_FOREST forest;
    add_root(forest, leaf);
    add_root(forest, bare);
    IRTT_DELAY_TABLE delays = irtt_current_delays_from_arcs(forest, arc_info);
    EXPECT_EQ(delays[leaf], (BUDGETS{{30, 40}, {10, 20}})) << "driver side first";
    EXPECT_EQ(delays[bare], (BUDGETS{{0, 100}})) << "no record";
}

TEST_F(TavroIrttRerouteParts, CellDelaySumsTheChainOfCellEdges) {
    CDB_ATOM_NODE* in_lut = lut("l", {out(source)});
    CDB_ATOM_ITERM* lut_input = in_lut->get_input_term_by_type(DB_PORT_DATAA);
    route(out(source), lut_input, {wire(DEV_ELEMENT_LAB_RE, 0)});
    TDB_NETLIST& tdb = analyse();
    // The walk adds up cell edges going backwards from the terminal and ends at the first edge of
    // another kind. For a routed input that is the very first edge, which leaves the sum at 0.
    EXPECT_EQ(irtt_cell_delay(tdb, lut_input, nullptr), 0) << "the first fan-in edge is the interconnect edge";

    // A terminal whose node is fed by two cell edges in a row, then an interconnect edge.
    CDB_ATOM_ITERM* probe = sink("probe");
    // The probe was made after the analysis, so its timing nodes are added by hand. Edges are
    // given source first, and the chain runs n3, n2, n1, n0 towards the terminal.
    const int32_t n0 = tdb.add_node(TDB_NODE_ATOM_ITERM, TDB_STA_INPUT, probe, nullptr);
    const int32_t n1 = tdb.add_node(0, TDB_STA_OUTPUT, nullptr, nullptr);
    const int32_t n2 = tdb.add_node(0, TDB_STA_INPUT, nullptr, nullptr);
    const int32_t n3 = tdb.add_node(0, TDB_STA_OUTPUT, nullptr, nullptr);
    const int32_t e1 = tdb.add_edge(TDB_EDGE_CELL | TDB_EDGE_KIND_DATA, n1, n0, nullptr);
    const int32_t e2 = tdb.add_edge(TDB_EDGE_CELL | TDB_EDGE_KIND_DATA, n2, n1, nullptr);
    const int32_t e3 = tdb.add_edge(TDB_EDGE_KIND_DATA, n3, n2, nullptr);
    tdb.finish_structure();
    const TDB_CORNER* corner = tdb.resolve_corner(nullptr);
    tdb.prepare_corner_tables(corner);
    // The larger number is placed second on one edge and first on the next, so the expected 35 +
    // 20 = 55 requires the maximum to be taken edge by edge. The 1000 on the interconnect edge
    // would show if the walk failed to stop.
    tdb.set_4_delays(e1, {30, 35, 10, 10}, corner);
    tdb.set_4_delays(e2, {20, 5, 1, 1}, corner);
    tdb.set_4_delays(e3, {1000, 1000, 1000, 1000}, corner);
    EXPECT_EQ(irtt_cell_delay(tdb, probe, corner), 35 + 20);

    // This register too is newer than the analysis, but gets no timing node. Asking for its cell
    // delay is an internal error, not a delay of 0.
    EXPECT_INTERNAL_ERROR(irtt_cell_delay(tdb, sink("untimed"), corner), "node");
}

TEST_F(TavroIrttRerouteParts, RoutingRecordsTheWiresAboveAndPrintsThem) {
    CDB_ATOM_ITERM* routed = sink("routed");
    const uint32_t upper = wire(DEV_ELEMENT_WIRE_SHORT, 0);
    const uint32_t lower = wire(DEV_ELEMENT_WIRE_SHORT, 1);
    route(out(source), routed, {upper, lower});
    CDB_ATOM_ITERM* unrouted = sink("unrouted");
    const CDB_RE_ROUTING& routing = *chip.get_routing();
    const std::vector<int32_t> elements = irtt_routing_elements_above(routing, routed);
    ASSERT_EQ(elements.size(), 2u);
    const int32_t term = routing.term_node(routed, TAVRO_IR_UTILS::logical_port_of(routed));
    // The last element is the wire directly above the terminal's own node, so the list reads from
    // the driver's side down to the terminal.
    EXPECT_EQ(elements[1], routing.nodes[routing.parent_node(term)].value) << "the topmost first";
    EXPECT_TRUE(irtt_routing_elements_above(routing, unrouted).empty());

    IRTT_REROUTED_ITERMS iterms{unrouted, routed};
    IRTT_ROUTING_INFO_TABLE table;
    // Three slots cover iterations 0 to 2. Slot 0 gets an entry with its default values, which
    // print as 2147483647 and -1, while slot 1 stays null and prints as not rerouted.
    table[routed] = std::make_unique<IRTT_ROUTING_INFO_SLOTS>(3);
    (*table[routed])[0] = std::make_unique<IRTT_ROUTING_INFO_ENTRY>();
    auto& later = (*table[routed])[2] = std::make_unique<IRTT_ROUTING_INFO_ENTRY>();
    *later = IRTT_ROUTING_INFO_ENTRY{-35, 250, 280, 0.9f, elements};
    table[unrouted] = std::make_unique<IRTT_ROUTING_INFO_SLOTS>(3);
    const auto name = [&](int32_t element) { return route_info->get_gid_name(static_cast<DEV_GID>(element)); };
    // From here on this stream hides the fixture's out() helper, so no driver can be looked up by
    // that name below.
    std::ostringstream out;
    // The 2 is the last iteration to print and is included, which gives three lines for each
    // terminal even if all its slots are null.
    irtt_write_routing_info(out, iterms, table, 2, name);
    const std::string routed_text = TAVRO_IR_UTILS::iterm_to_string(routed);
    const std::string unrouted_text = TAVRO_IR_UTILS::iterm_to_string(unrouted);
    const std::string expected_routed =
        "\nIterm : " + routed_text +
        "\n"
        "\tIteration 0 : Slack : 2147483647, Criticality : -1.000000, STA delays:(2147483647,2147483647), Routing : []\n"
        "\tIteration 1 : Not rerouted\n"
        "\tIteration 2 : Slack : -35, Criticality : 0.900000, STA delays:(250,280), Routing : [" +
        name(elements[0]) + ", " + name(elements[1]) + "]\n";
    const std::string expected_unrouted = "\nIterm : " + unrouted_text +
                                          "\n\tIteration 0 : Not rerouted\n\tIteration 1 : Not rerouted\n"
                                          "\tIteration 2 : Not rerouted\n";
    // The terminals are printed in port order, not in the order they were put in the set, so the
    // expected text is joined to match.
    const bool routed_first = ITERM_PORT_ORDER()(routed, unrouted);
    EXPECT_EQ(out.str(), routed_first ? expected_routed + expected_unrouted : expected_unrouted + expected_routed);
    // Empty names would make the comparison above pass without showing that the elements were
    // resolved.
    EXPECT_FALSE(name(elements[0]).empty());
}

}  // namespace
