// The arcs that move with the failing ones: their records, the re-route forest built from the
// change manager's forests (the test's own here), and the two re-route orders.
#include "tavro_spar_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom_node.h"
#include "project/project_netlist_builder.h"
#include "test_support.h"

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

namespace {

// The test plays the change manager here: SetUp installs a forest callback that answers from the
// table the test fills, and the tests then run the gathering or an order on records they write
// straight into m_affected_arcs. A test must fill forests before it calls gather_affected_arcs,
// since the callback reads the table at the time of the call.
class TavroSparAffected : public TAVRO_SCRIPTED_SPAR_FIXTURE {
protected:
    void SetUp() override {
        open_scripted(false);
        // An iterm without an entry in forests gets a tree of one node, itself, so a test lists
        // the iterms that should pull others in. In an entry the first iterm is the root and the
        // rest are its children: {top, a, shared} gives top with two leaves.
        spar->forest = [this](CDB_ATOM_ITERM* iterm) {
            const auto found = forests.find(iterm);
            SPAR_ITERM_FOREST forest;
            if (found == forests.end()) {
                // A lone root is both ends of the root list, so first_root and last_root have to
                // be set together.
                forest.first_root = forest.last_root = forest.allocate_node(iterm);
                return forest;
            }
            // A root above the listed iterms, in reverse port order so that the sort has work.
            std::vector<CDB_ATOM_ITERM*> children(found->second.begin() + 1, found->second.end());
            std::sort(children.begin(), children.end(), [](auto* a, auto* b) { return SPAR_ITERM_PORT_ORDER()(b, a); });
            const int top = forest.first_root = forest.last_root = forest.allocate_node(found->second.front());
            for (CDB_ATOM_ITERM* child : children) forest.append_child(top, child);
            return forest;
        };
    }

    // Adds two LUTs, a driver and the named one, and returns the input that the driver feeds.
    // Separate calls therefore give iterms on separate nets.
    CDB_ATOM_ITERM* sink(const std::string& name) {
        CDB_ATOM_OTERM* driver = out(b.lut(name + "_driver", std::span<CDB_ATOM_OTERM* const>(), 0x1));
        return b.lut(name, std::span<CDB_ATOM_OTERM* const>(&driver, 1), 0x2)->get_input_term_by_type(DB_PORT_DATAA);
    }
    // Writes the record directly, as the failing-arc collection would have left it, without going
    // through add_affected_arc. The fields not set here keep the defaults of ARC_INFO, which is
    // why failing_iterm is still null later.
    ARC_INFO& seed(CDB_ATOM_ITERM* iterm, uint8_t selected = ARC_INFO::SELECTED) {
        ARC_INFO& arc = spar->m_affected_arcs[iterm];
        arc.selected = selected;
        arc.hold_slack = -40;
        return arc;
    }
    ARC_INFO* record(CDB_ATOM_ITERM* iterm) { return spar->get_arc_info(iterm); }
    // The iterms of the forest's nodes, depth first.
    std::vector<CDB_ATOM_ITERM*> forest_iterms() const {
        std::vector<CDB_ATOM_ITERM*> iterms;
        const SPAR_ITERM_FOREST& forest = spar->m_reroute_forest;
        std::vector<int> pending;
        // The vector is used as a stack read from its back. Inserting each root at the front
        // leaves the first root at the back, so it is popped first.
        for (int root = forest.first_root; root != -1; root = forest.nodes[root].next_sibling) pending.insert(pending.begin(), root);
        while (!pending.empty()) {
            const int node = pending.back();
            pending.pop_back();
            iterms.push_back(forest.nodes[node].value);
            std::vector<int> children;
            for (int c = forest.nodes[node].first_child; c != -1; c = forest.nodes[c].next_sibling) children.push_back(c);
            // Children go on in reverse for the same reason: the first child ends on top and is
            // visited before its siblings.
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
        return iterms;
    }

    CDB_ATOM_NETLIST netlist{"affected"};
    PROJECT_NETLIST_BUILDER b{&netlist};
    std::map<CDB_ATOM_ITERM*, std::vector<CDB_ATOM_ITERM*>> forests;  // iterm -> root, then its children
};

// Two selected seeds whose trees have the same root must end in one tree: {top: a, shared} and
// {top: bb} become top with three leaves. The third seed is unselected and must stay outside the
// forest.
TEST_F(TavroSparAffected, SeedForestsAreMergedNumberedAndRinged) {
    CDB_ATOM_ITERM* top = sink("top");
    CDB_ATOM_ITERM* a = sink("a");
    CDB_ATOM_ITERM* bb = sink("b");
    CDB_ATOM_ITERM* shared = sink("shared");
    CDB_ATOM_ITERM* unselected = sink("unselected");
    forests[a] = {top, a, shared};
    forests[bb] = {top, bb};
    // The extra child makes a wrong expansion visible: it would add a record, a node and a third
    // forest query to the counts checked below.
    forests[unselected] = {unselected, sink("never")};
    seed(a);
    seed(bb);
    seed(unselected, ARC_INFO::NOT_SELECTED);
    cfg_set_on("tavro_spar_debug");

    spar->gather_affected_arcs(false);

    // The expected sequence is built with the same port order the code uses, so it does not depend
    // on how the netlist builder numbers its atoms. The root comes first because the walk is depth
    // first.
    std::vector<CDB_ATOM_ITERM*> children{a, bb, shared};
    std::sort(children.begin(), children.end(), SPAR_ITERM_PORT_ORDER());
    children.insert(children.begin(), top);
    EXPECT_EQ(forest_iterms(), children) << "one tree, siblings in port order";
    // Five is the three seeds a, bb and unselected, plus top and shared, which the trees brought
    // in.
    EXPECT_EQ(spar->m_affected_arcs.size(), 5u) << "records for the root and the shared iterm";
    for (CDB_ATOM_ITERM* iterm : children) {
        const ARC_INFO* arc = record(iterm);
        ASSERT_NE(arc, nullptr);
        EXPECT_EQ(arc->selected, ARC_INFO::SELECTED);
        ASSERT_TRUE(spar->m_reroute_forest.is_valid_node_id(arc->node_id));
        // The link must hold both ways: the record names its node and that node names the iterm,
        // otherwise a later step would use another arc's budgets.
        EXPECT_EQ(spar->m_reroute_forest.nodes[arc->node_id].value, iterm);
        EXPECT_EQ(arc->failing_iterm, nullptr) << "brought in by the change manager only";
    }
    for (CDB_ATOM_ITERM* leaf : {a, bb, shared})
        EXPECT_EQ(record(leaf)->next_same_tlp_node, record(leaf)->node_id) << "a leaf sharing with nobody links to itself";
    // top has no slack of its own to repair; it came in with the tree, so its goal is to keep what
    // it has.
    EXPECT_EQ(record(top)->goal, ARC_GOAL::MAINTAIN);
    EXPECT_EQ(record(unselected)->node_id, -1) << "not expanded";
    // One query each for a and bb. The iterms that come in through those trees are not queried
    // again.
    EXPECT_EQ(spar->forest_queries, 2);
    const std::string debug = debug_text();
    // The count of failing arcs is taken before expansion and includes the unselected seed; the
    // total below is taken after it.
    EXPECT_NE(debug.find("IRSPAR: have 3 failing arcs"), std::string::npos);
    EXPECT_NE(debug.find("IRSPAR: have 5 total affected arcs"), std::string::npos);
    EXPECT_NE(debug.find("IRSPAR: visiting affected iterm " + TAVRO_IR_UTILS::iterm_to_string(shared)), std::string::npos);
}

TEST_F(TavroSparAffected, LeavesSharingTheirRoutingFormOneRing) {
    CDB_ATOM_ITERM* top = sink("top");
    CDB_ATOM_ITERM* leaf = sink("leaf");  // the smallest port of the four: linked first
    const std::vector<CDB_ATOM_ITERM*> others{sink("s1"), sink("s2"), sink("s3")};
    forests[leaf] = {top, leaf, others[0], others[1], others[2]};
    // Answers with the other members of the group, without the iterm asked about. The erase needs
    // an iterm that is in the group, so the callback may be asked about the four leaves but not
    // about top.
    spar->shared = [&](CDB_ATOM_ITERM* iterm) {
        std::vector<CDB_ATOM_ITERM*> group{leaf, others[0], others[1], others[2]};
        group.erase(std::find(group.begin(), group.end(), iterm));
        return group;
    };
    // One seed is enough: the three partners get their records from the tree, and the ring is then
    // closed over all four nodes.
    seed(leaf);
    spar->gather_affected_arcs(false);
    auto node = [this](CDB_ATOM_ITERM* iterm) { return record(iterm)->node_id; };
    // The ring runs leaf, s3, s2, s1 and back to leaf. That is the result of inserting each
    // partner directly behind the first leaf: leaf-s1, then leaf-s2-s1, then leaf-s3-s2-s1.
    // Following next_same_tlp_node from any member must reach the whole group once.
    EXPECT_EQ(record(leaf)->next_same_tlp_node, node(others[2]));
    EXPECT_EQ(record(others[2])->next_same_tlp_node, node(others[1]));
    EXPECT_EQ(record(others[1])->next_same_tlp_node, node(others[0]));
    EXPECT_EQ(record(others[0])->next_same_tlp_node, node(leaf)) << "the later leaves are passed over";
    EXPECT_EQ(record(top)->next_same_tlp_node, -1) << "no leaf";
}

// Both inputs belong to one LUT but just DATAA is seeded, and neither has an entry in forests. A
// record for DATAB can therefore come from the tear-up option alone.
TEST_F(TavroSparAffected, TheLutTearUpRunsInHoldModeOnly) {
    CDB_ATOM_OTERM* drivers[2] = {out(b.lut("d0", std::span<CDB_ATOM_OTERM* const>(), 0x1)),
                                  out(b.lut("d1", std::span<CDB_ATOM_OTERM* const>(), 0x1))};
    CDB_ATOM_NODE* lut = b.lut("lut", drivers, 0x6);
    lut->set_location_index(-5);  // on a routing element: its inputs count as routed
    CDB_ATOM_ITERM* failing = lut->get_input_term_by_type(DB_PORT_DATAA);
    CDB_ATOM_ITERM* other = lut->get_input_term_by_type(DB_PORT_DATAB);
    cfg_set_on("tavro_spar_amplify_lut_tearup");
    for (const bool tt_mode : {false, true}) {
        // Records hold node ids of the forest, so both are emptied together before the second mode
        // runs; a record left from hold mode would also make the tt check fail.
        spar->m_affected_arcs = {};
        spar->m_reroute_forest.clear();
        seed(failing).setup_slack = -10;
        spar->gather_affected_arcs(tt_mode);
        EXPECT_EQ(record(other) != nullptr, !tt_mode) << (tt_mode ? "tt mode" : "hold mode");
    }
}

// Covers an arc added without history, one added twice, the attempts option beyond its range, and
// one whose budgets come from three earlier iterations.
TEST_F(TavroSparAffected, AnAddedArcCarriesItsHistory) {
    CDB_ATOM_ITERM* x = sink("x");
    const ARC_INFO* fresh = spar->add_affected_arc(x);
    EXPECT_EQ(fresh->goal, ARC_GOAL::MAINTAIN);
    EXPECT_EQ(fresh->max_attempts, 3);
    EXPECT_EQ(fresh->attempts_left, 3);
    EXPECT_EQ(fresh->min_delay_budget, INT_MAX);
    // An arc may be added once per iteration; a second insertion stops with an internal error and
    // does not overwrite the first record.
    EXPECT_INTERNAL_ERROR(spar->add_affected_arc(x), "inserted.second");
    // attempts_left is held in eight bits, so 300 has to be limited to 255; a plain conversion
    // would leave 44. The option does not touch max_attempts, which stays at 3.
    cfg_set_int_value("tavro_spar_max_setup_attempts", 300);
    const ARC_INFO* clamped = spar->add_affected_arc(sink("clamped"));
    EXPECT_EQ(clamped->max_attempts, 3);
    EXPECT_EQ(clamped->attempts_left, 255) << "the option, clamped";

    // Iteration 2 met hold after iteration 1; iteration 1 met setup after iteration 0.
    CDB_ATOM_ITERM* y = sink("y");
    spar->m_iteration = 3;
    spar->m_historical_arcs.resize(3);
    // Going back from iteration 2, hold is met there (5), so the minimum comes from the record
    // before it, 111 and not 222. Setup fails at iteration 2 (-5) and is met at iteration 1 (10),
    // so the maximum comes from iteration 0, 300.
    ARC_INFO history[3];
    history[0].max_delay_budget = 300;
    history[1].min_delay_budget = 111;
    history[1].setup_slack = 10;
    history[2].min_delay_budget = 222;
    history[2].hold_slack = 5;
    history[2].setup_slack = -5;
    history[2].max_attempts = 7;
    history[2].attempts_left = 2;
    // History is keyed by logical port, not by iterm pointer, so the lookup has to translate y the
    // same way.
    for (int i = 0; i < 3; ++i) spar->m_historical_arcs[i][TAVRO_IR_UTILS::logical_port_of(y)] = history[i];
    const ARC_INFO* carried = spar->add_affected_arc(y);
    EXPECT_EQ(carried->min_delay_budget, 111);
    EXPECT_EQ(carried->max_delay_budget, 300);
    EXPECT_EQ(carried->max_attempts, 7) << "from the newest record";
    EXPECT_EQ(carried->attempts_left, 2);
}

// Adds chains of marked registers in front of an iterm, so that a test can set how many of them
// lie upstream of it.
class TavroSparRerouteOrder : public TavroSparAffected {
protected:
    // A zipi-marked register fed by the terminal (null: left unconnected).
    CDB_ATOM_NODE* zipi(const std::string& name, CDB_ATOM_OTERM* data) {
        CDB_ATOM_NODE* reg = b.reg(name, data, nullptr);
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        return reg;
    }
    // Like sink, but the caller chooses the driving atom and with it the chain of registers behind
    // the input.
    CDB_ATOM_ITERM* fed_by(const std::string& name, CDB_ATOM_NODE* atom) {
        CDB_ATOM_OTERM* driver = out(atom);
        return b.lut(name, std::span<CDB_ATOM_OTERM* const>(&driver, 1), 0x2)->get_input_term_by_type(DB_PORT_DATAA);
    }
};

// The depths are 2 for deep, 1 for shallow and 0 for the plain ones. The deeper two have the
// largest budgets, 900, and still come last, which shows that depth decides before the budget
// does; at equal depth 200 goes before 100.
TEST_F(TavroSparRerouteOrder, HoldOrderByZipiDepthThenLargerMinimumBudget) {
    CDB_ATOM_NODE* first = zipi("first", out(b.lut("source", std::span<CDB_ATOM_OTERM* const>(), 0x1)));
    CDB_ATOM_ITERM* deep = fed_by("deep", zipi("second", out(first)));
    CDB_ATOM_ITERM* shallow = fed_by("shallow", first);
    CDB_ATOM_ITERM* plain_low = sink("plain_low");
    CDB_ATOM_ITERM* plain_high = sink("plain_high");
    for (auto [iterm, budget] : {std::pair{deep, 900}, {shallow, 900}, {plain_low, 100}, {plain_high, 200}})
        spar->m_affected_arcs[iterm].min_delay_budget = budget;
    std::vector<CDB_ATOM_ITERM*> order{deep, plain_low, shallow, plain_high};
    std::sort(order.begin(), order.end(), [this](auto* a, auto* b) { return spar->hold_reroute_before(a, b); });
    EXPECT_EQ(order, (std::vector<CDB_ATOM_ITERM*>{plain_high, plain_low, shallow, deep}));
    EXPECT_INTERNAL_ERROR(spar->hold_reroute_before(nullptr, deep), "a && b");

    // Three zipi registers feeding each other in a ring: the depth count ends.
    CDB_ATOM_NODE* r1 = zipi("r1", nullptr);
    CDB_ATOM_NODE* r2 = zipi("r2", out(r1));
    CDB_ATOM_NODE* r3 = zipi("r3", out(r2));
    b.connect(r1, DB_PORT_D, out(r3));
    CDB_ATOM_ITERM* behind_ring = fed_by("behind_ring", r3);
    // An iterm must not sort before itself, as std::sort requires of its comparator. The call also
    // has to return at all, although the chain it follows has no end.
    EXPECT_FALSE(spar->hold_reroute_before(behind_ring, behind_ring));
    // deep has two marked registers above it, so the ring must count as more than two.
    EXPECT_TRUE(spar->hold_reroute_before(deep, behind_ring));
}

// The smaller normalised slack goes first, -50 before 10. Both iterms must be non-null and must
// have a record, and each condition has its own check.
TEST_F(TavroSparRerouteOrder, TimingTamerOrderByNormalisedSetupSlack) {
    CDB_ATOM_ITERM* worse = sink("worse");
    CDB_ATOM_ITERM* better = sink("better");
    spar->m_affected_arcs[worse].norm_setup_slack = -50;
    spar->m_affected_arcs[better].norm_setup_slack = 10;
    EXPECT_TRUE(spar->tt_reroute_before(worse, better));
    EXPECT_FALSE(spar->tt_reroute_before(better, worse));
    EXPECT_INTERNAL_ERROR(spar->tt_reroute_before(worse, nullptr), "a && b");
    EXPECT_INTERNAL_ERROR(spar->tt_reroute_before(worse, sink("none")), "get_arc_info(a) && get_arc_info(b)");
}

}  // namespace
