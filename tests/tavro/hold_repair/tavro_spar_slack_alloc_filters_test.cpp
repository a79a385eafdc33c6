// Re-route filters of the slack allocator on components built from hand-made timing graphs.
#include "tavro_spar_slack_alloc_fixture.h"

#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_place.h"

#include <algorithm>
#include <climits>

// Checks when the slack allocator may drop an arc from re-routing, on small timing chains and
// re-route forests laid out by hand. A test adds timing nodes and edges, gives the arcs slacks,
// and links them into forest trees and same-TLP rings before it asks for an allocator, since
// allocator() finishes the timing structure. Some tests then prepare one component with build()
// and call a single filter, reading filter_state; the others call run() and read the goal, where
// IGNORE means filtered. Tests with several cases empty the arc table and the forest between them,
// while the timing graph keeps growing.
class TavroSlackAllocFilters : public SLACK_ALLOC_FIXTURE {
protected:
    // A chosen arc on a timing chain of its own: keeper -> arc -> keeper.
    int lone_chain_arc(const std::string& name, int hold = PLAIN_SLACKS.first, int setup = PLAIN_SLACKS.second) {
        // The slacks go into the arc's record only; both timing edges of the chain keep
        // PLAIN_SLACKS, as nothing is entered in edge_slacks.
        const int n = arc_node(name);
        edge(keeper_node(), n), edge(n, keeper_node());
        choose(n, hold, setup);
        return n;
    }
    // Prepares a component so that one filter can be called without run(). Slacks are propagated
    // for both kinds before coverage is updated for either.
    SLACK_COMPONENT build(TAVRO_SPAR_SLACK_ALLOC& alloc, int seed) {
        TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;
        SLACK_COMPONENT component = alloc.build_component(iterm(seed), covered);
        for (SLACK_KIND kind : {HOLD, SETUP}) TAVRO_SPAR_SLACK_ALLOC::propagate_slacks(component, kind);
        for (SLACK_KIND kind : {HOLD, SETUP}) TAVRO_SPAR_SLACK_ALLOC::update_coverage(component, kind);
        return component;
    }
};

TEST_F(TavroSlackAllocFilters, FilterArcFollowsTheRingTheParentsAndTheStates) {
    // Forest: p over leaves l1 and l2; l1 shares its ring with o, a lone root outside the component.
    enum SETTING { NONE, L1_NO_REROUTE, L1_REROUTE, O_REROUTE, L2_NO_REROUTE };
    struct CASE {
        const char* name;
        SETTING setting;
        bool result;
        uint8_t p, l1, l2, o;  // states after
    };
    constexpr uint8_t U = ARC_INFO::UNDECIDED, R = ARC_INFO::REROUTE, N = ARC_INFO::NO_REROUTE;
    // Filtering l1 takes o along through the ring, and p follows only when no child of it is left
    // open: with l2 undecided p stays U, with l2 at N it turns N. One re-routed arc in the ring,
    // here o, makes the call fail and leaves every state as it was.
    const CASE cases[] = {
        {"already filtered", L1_NO_REROUTE, true, U, N, U, U},
        {"already re-routed", L1_REROUTE, false, U, R, U, U},
        {"ring holds a re-routed arc", O_REROUTE, false, U, U, U, R},
        {"parent with another open child stays", NONE, true, U, N, U, N},
        {"parent whose other child is filtered joins", L2_NO_REROUTE, true, N, N, N, N},
    };
    for (const CASE& c : cases) {
        // Emptied in place, because the allocator is given the addresses of these two members. The
        // new nodes get new timing ids, so the chains of earlier cases are not connected to them.
        arcs = {};
        forest.clear();
        const int p = lone_chain_arc("p"), l1 = lone_chain_arc("l1"), l2 = lone_chain_arc("l2"),
                  o = lone_chain_arc("o");
        const int fp = forest_node(p), fl1 = forest_node(l1, fp), fl2 = forest_node(l2, fp);
        // o starts as a ring of its own, as every root does; this call replaces that link and
        // closes l1 -> o -> l1.
        ring({fl1, forest_node(o)});
        // forest_node() closes a ring only for a root, so a child that shares its ring with no
        // other arc must be linked to itself.
        ring({fl2});
        if (c.setting == L1_NO_REROUTE) arc(l1).filter_state = N;
        if (c.setting == L1_REROUTE) arc(l1).filter_state = R;
        if (c.setting == O_REROUTE) arc(o).filter_state = R;
        if (c.setting == L2_NO_REROUTE) arc(l2).filter_state = N;
        // Run for each case, since it also clears the debug lines; otherwise the search below
        // could find the text of an earlier case.
        debug_on();
        TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
        // The four arcs lie on separate timing chains, so l1 and l2 come into p's component
        // through the forest alone. Sharing a ring does not bring o in, as the assertion below
        // confirms.
        SLACK_COMPONENT component = build(alloc, p);
        ASSERT_EQ(component.find_arc_edge(iterm(o)), -1) << c.name;
        EXPECT_EQ(alloc.filter_arc(component, component.find_arc_edge(iterm(l1))), c.result) << c.name;
        EXPECT_EQ(arc(p).filter_state, c.p) << c.name;
        EXPECT_EQ(arc(l1).filter_state, c.l1) << c.name;
        EXPECT_EQ(arc(l2).filter_state, c.l2) << c.name;
        EXPECT_EQ(arc(o).filter_state, c.o) << c.name;
        // A preset N returns true at once without touching the edge, so the edge is marked
        // filtered only when this very call did the filtering.
        const bool applied = c.result && c.setting != L1_NO_REROUTE;
        EXPECT_EQ(component.graph.get_edge_value(component.find_arc_edge(iterm(l1))).filtered, applied) << c.name;
        // o has no edge in this component, so its lookup gives -1 and the message prints that
        // number.
        EXPECT_EQ(debug_text().find("  Filtered edge -1") != std::string::npos, applied) << c.name << ": o's edge";
    }
}

TEST_F(TavroSlackAllocFilters, EssentialFailingArcIsNeverFiltered) {
    for (SLACK_KIND kind : {HOLD, SETUP}) {
        arcs = {};
        forest.clear();
        // One kind fails at -10 while the other has 500 to spare, and the arc is alone on its
        // chain, so no other arc can cover the failure.
        const int a = kind == HOLD ? lone_chain_arc("a", -10, 500) : lone_chain_arc("a", 500, -10);
        forest_node(a);
        TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
        SLACK_COMPONENT component = build(alloc, a);
        EXPECT_FALSE(alloc.filter_arc(component, component.find_arc_edge(iterm(a)))) << kind;
        EXPECT_EQ(arc(a).filter_state, ARC_INFO::UNDECIDED) << kind;
    }
}

TEST_F(TavroSlackAllocFilters, GroupWhoseFailingRootIsDrivenByItsOwnFailingLeafStays) {
    // Atom x (leaf arc lf at its input) drives atom y (root arc r at its input):
    // k -> lf -> x.out -> r -> k2, both failing hold and covered by each other.
    CDB_ATOM_OTERM* pin = out(b.input_pin("pin", 0));
    CDB_ATOM_NODE* x = b.lut("x", std::span<CDB_ATOM_OTERM* const>(&pin, 1), 0x2);
    CDB_ATOM_OTERM* x_out = out(x);
    CDB_ATOM_NODE* y = b.lut("y", std::span<CDB_ATOM_OTERM* const>(&x_out, 1), 0x2);
    // arc_node() would create an atom without a driver; here the input of y must be driven by x,
    // so the timing nodes are added by hand.
    const int lf =
        tdb.add_node(TDB_NODE_ATOM_ITERM, TDB_STA_INPUT, x->get_input_term_by_type(CDB_LUT_INPUT_PORTS[0]), nullptr);
    const int r =
        tdb.add_node(TDB_NODE_ATOM_ITERM, TDB_STA_INPUT, y->get_input_term_by_type(CDB_LUT_INPUT_PORTS[0]), nullptr);
    // edge() finds the iterm of an edge by its destination node, so both entries must exist before
    // the edges into lf and r are added.
    iterm_of[lf] = x->get_input_term_by_type(CDB_LUT_INPUT_PORTS[0]);
    iterm_of[r] = y->get_input_term_by_type(CDB_LUT_INPUT_PORTS[0]);
    const int xo = tdb.add_node(0, TDB_STA_OUTPUT, nullptr, x_out);
    edge(keeper_node(), lf), edge_slacks[edge(lf, xo, TDB_EDGE_CELL)] = {-10, 500};
    edge(xo, r), edge(r, keeper_node());
    choose(lf, -10, 500), choose(r, -10, 500);
    // r is the root and lf its only child, so filtering lf would take r along and leave neither of
    // the two to cover the other.
    ring({forest_node(lf, forest_node(r))});
    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    SLACK_COMPONENT component = build(alloc, r);
    EXPECT_FALSE(alloc.filter_arc(component, component.find_arc_edge(iterm(lf))));
    EXPECT_EQ(arc(lf).filter_state, ARC_INFO::UNDECIDED);
    EXPECT_EQ(arc(r).filter_state, ARC_INFO::UNDECIDED);
}

TEST_F(TavroSlackAllocFilters, UntouchedFilterWaitsForAnEarlierIterationAndSparesHoldFailures) {
    // Two lone arcs on one chain failing setup, so that the first is covered by the second; no
    // record of the earlier iteration exists. The dual-critical filter is kept out of the way.
    struct CASE {
        const char* name;
        int iteration, hold;
        bool first_ignored;
    };
    const CASE cases[] = {{"iteration 0", 0, 500, false},
                          {"iteration 1, setup failing only", 1, 500, true},
                          {"iteration 1, hold failing too", 1, -5, false}};
    // Lies below every slack used here; the last case, with hold -5 and setup -10, has both slacks
    // low and could otherwise be filtered as dual critical.
    cfg_set_int_value("tavro_spar_slalloc_dual_critical_slack_threshold", -1000);
    // Changes no switch; the call is made for its module reload, after which the allocator reads
    // the new threshold.
    set_switches({});
    for (const CASE& c : cases) {
        arcs = {};
        forest.clear();
        const int a = arc_node("a"), d = arc_node("d"), p = plain_node();
        edge(keeper_node(), a);
        // Both arcs carry the same setup failure of -10 on one path, so either can cover the other
        // until one of them is filtered.
        edge_slacks[edge(a, p)] = {c.hold, -10};
        edge(p, d);
        edge_slacks[edge(d, keeper_node())] = {c.hold, -10};
        choose(a, c.hold, -10), choose(d, c.hold, -10);
        forest_node(a), forest_node(d);
        allocator().run(c.iteration);
        EXPECT_EQ(arc(a).goal == ARC_GOAL::IGNORE, c.first_ignored) << c.name;
        EXPECT_NE(arc(d).goal, ARC_GOAL::IGNORE) << c.name << ": the second is then essential";
    }
    // Only the value is put back here; the module reload follows in TearDown(), through
    // set_switches().
    cfg_set_int_value("tavro_spar_slalloc_dual_critical_slack_threshold", 100);
}

TEST_F(TavroSlackAllocFilters, DualCriticalFilterStopsAtTheFirstArcWithoutSlack) {
    // Two lone arcs on one chain: the first without setup slack, the second dual critical.
    const int a = arc_node("a"), c = arc_node("c"), p = plain_node();
    edge(keeper_node(), a), edge(a, p), edge(p, c), edge(c, keeper_node());
    // INT_MAX stands for no setup slack. c has 20 and 30, low in both kinds, so it is the arc the
    // filter would take if it got that far.
    choose(a, 500, INT_MAX), choose(c, 20, 30);
    forest_node(a), forest_node(c);
    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    SLACK_COMPONENT component = build(alloc, a);
    // The case depends on this order: the filter must meet a before c for the stop at a to spare
    // c.
    ASSERT_LT(component.find_arc_edge(iterm(a)), component.find_arc_edge(iterm(c)));
    alloc.filter_dual_critical(component);
    EXPECT_EQ(arc(c).filter_state, ARC_INFO::UNDECIDED);

    // With a real slack on a the filter goes on to c. The first pass left c undecided, so the
    // second starts from the same state, with a new allocator and component.
    arc(a).setup_slack = 700;
    TAVRO_SPAR_SLACK_ALLOC again = allocator();
    SLACK_COMPONENT rebuilt = build(again, a);
    again.filter_dual_critical(rebuilt);
    EXPECT_EQ(arc(c).filter_state, ARC_INFO::NO_REROUTE);
}

TEST_F(TavroSlackAllocFilters, BridgeFilterFiltersTheParentAndNamesTheChild) {
    // Forest p over c; timing k -> p -> q -> c -> k2, all failing hold.
    const int p = arc_node("p"), c = arc_node("c"), q = plain_node();
    edge(keeper_node(), p);
    edge_slacks[edge(p, q)] = {-10, 500};
    edge(q, c);
    edge_slacks[edge(c, keeper_node())] = {-10, 500};
    choose(p, -10, 500), choose(c, -10, 500);
    // p is the root and c its child; p already forms its own ring, and this closes one for c.
    ring({forest_node(c, forest_node(p))});
    debug_on();
    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    SLACK_COMPONENT component = build(alloc, p);
    alloc.filter_bridge_zipis(component, HOLD);
    EXPECT_EQ(arc(p).filter_state, ARC_INFO::NO_REROUTE);
    // The state that changes is p's, but the message names c, the child that led to it.
    EXPECT_NE(debug_text().find(" Filtered " + TAVRO_IR_UTILS::iterm_to_string(iterm(c)) + ": bridge zipi"),
              std::string::npos)
        << debug_text();
}

TEST_F(TavroSlackAllocFilters, DelayChasmFilterTakesNeighboursInOneRowOnFamily50Only) {
    // A lone arc whose driver and sink atoms sit at the given blocks; the arc neither fails nor is
    // dual critical, so only the delay-chasm rule can filter it.
    struct CASE {
        const char* name;
        const char* part;
        int dx, dy;
        bool ignored;
    };
    // Ignored means same row and at most one column apart: dx 0 or 1 with dy 0. A step of two
    // columns or of one row keeps the arc, and so does the other part even at dx 1.
    const CASE cases[] = {{"family 50, next column", "KH840-6", 1, 0, true},
                          {"family 50, same block", "KH840-6", 0, 0, true},
                          {"family 50, two columns apart", "KH840-6", 2, 0, false},
                          {"family 50, next row", "KH840-6", 0, 1, false},
                          {"other family, next column", "KO804-6", 1, 0, false}};
    for (const CASE& c : cases) {
        use_part(c.part);
        // Fetched again after each change of device, because allocator() hands this pointer on and
        // the block ids set below belong to the current device.
        place_info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
        arcs = {};
        forest.clear();
        // The case index keeps the atom names and the pin numbers distinct, as all cases build
        // into one netlist.
        const std::string tag = std::to_string(&c - cases);
        CDB_ATOM_OTERM* pin = out(b.input_pin("pin" + tag, static_cast<uint32_t>(&c - cases)));
        CDB_ATOM_NODE* driver = b.lut("driver" + tag, std::span<CDB_ATOM_OTERM* const>(&pin, 1), 0x2);
        CDB_ATOM_OTERM* driven = out(driver);
        CDB_ATOM_NODE* sink = b.lut("sink" + tag, std::span<CDB_ATOM_OTERM* const>(&driven, 1), 0x2);
        // A block whose right neighbours and upper neighbour exist.
        auto gid_at = [&](int x, int y) { return place_info->get_location_gid(x, y, 0); };
        // Looks for a block with room for the largest steps of the table, two columns to the right
        // and one row up, so that the offsets used below lead to existing blocks.
        auto origin = std::find_if(place_info->get_place_blocks().begin(), place_info->get_place_blocks().end(),
                                   [&](const DYGR_PLACE_BLOCK& block) {
                                       const int x = block.get_x(), y = block.get_y();
                                       return block.get_z() == 0 && gid_at(x + 2, y) != DEV_ILLEGAL_GLOBAL_ID &&
                                              gid_at(x, y + 1) != DEV_ILLEGAL_GLOBAL_ID;
                                   });
        ASSERT_NE(origin, place_info->get_place_blocks().end()) << c.name;
        driver->set_location_index(static_cast<int32_t>(origin->get_gid()));
        sink->set_location_index(static_cast<int32_t>(gid_at(origin->get_x() + c.dx, origin->get_y() + c.dy)));
        const int a = tdb.add_node(TDB_NODE_ATOM_ITERM, TDB_STA_INPUT,
                                   sink->get_input_term_by_type(CDB_LUT_INPUT_PORTS[0]), nullptr);
        iterm_of[a] = sink->get_input_term_by_type(CDB_LUT_INPUT_PORTS[0]);
        edge(keeper_node(), a), edge(a, keeper_node());
        // The default slacks of 500 and 700 keep the failing and dual-critical rules out of play.
        choose(a), forest_node(a);
        // Iteration 0 also keeps the untouched-arc filter out, since that one waits for an earlier
        // iteration.
        allocator().run(0);
        EXPECT_EQ(arc(a).goal == ARC_GOAL::IGNORE, c.ignored) << c.name;
    }
}
