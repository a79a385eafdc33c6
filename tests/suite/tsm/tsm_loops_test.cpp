// Combinational loops: where the cut goes on small graphs, and a loop through two LUTs in a
// design, which is cut with a warning while every other path is still timed.
#include "tsm_fixture.h"

#include "tsm/tsm_tdbg_loops.h"

#include <algorithm>
#include <set>

namespace {

// Whether the path edges left (cut ones disabled) still hold a loop: some node never gets free
// when nodes without open fan-in are taken away.
bool has_loop(size_t nodes, std::vector<TDBG_GRAPH_EDGE> edges, const std::vector<TDBG_LOOP_CUT>& cuts) {
    for (const TDBG_LOOP_CUT& cut : cuts) edges[cut.edge].flags |= TDB_EDGE_DISABLED;
    std::vector<int> open(nodes, 0);
    const auto path = [](const TDBG_GRAPH_EDGE& e) {
        return (e.flags & TDB_EDGE_EXCLUDED_MASK) == 0 && !((e.flags & TDB_EDGE_CELL) && (e.flags & TDB_EDGE_KIND_CLOCK));
    };
    for (const TDBG_GRAPH_EDGE& e : edges)
        if (path(e)) ++open[static_cast<size_t>(e.dst)];
    std::vector<int32_t> free;
    for (size_t n = 0; n < nodes; ++n)
        if (open[n] == 0) free.push_back(static_cast<int32_t>(n));
    size_t taken = 0;
    while (!free.empty()) {
        const int32_t n = free.back();
        free.pop_back();
        ++taken;
        for (const TDBG_GRAPH_EDGE& e : edges)
            if (path(e) && e.src == n && --open[static_cast<size_t>(e.dst)] == 0) free.push_back(e.dst);
    }
    return taken != nodes;
}

constexpr uint32_t DATA = TDB_EDGE_KIND_DATA;
constexpr uint32_t CELL = TDB_EDGE_CELL;

}  // namespace

TEST(TsmLoopCuts, EachLoopIsCutWhereTheSearchClosesIt) {
    struct CASE {
        const char* name;
        size_t nodes;
        std::vector<TDBG_GRAPH_EDGE> edges;
        std::vector<size_t> cut_edges;
        std::vector<std::vector<int32_t>> loops;
    };
    const CASE cases[] = {
        {"no loop", 3, {{0, 1, DATA}, {1, 2, CELL}, {0, 2, DATA}}, {}, {}},
        {"self-loop", 2, {{0, 1, DATA}, {1, 1, CELL}}, {1}, {{1}}},
        {"two nodes", 3, {{0, 1, DATA}, {1, 2, CELL}, {2, 1, DATA}}, {2}, {{1, 2}}},
        // Two loops through node 0: 0 -> 1 -> 0 and 0 -> 2 -> 0, each closed by its own edge.
        {"two loops sharing a node", 3, {{0, 1, DATA}, {1, 0, CELL}, {0, 2, DATA}, {2, 0, CELL}}, {1, 3}, {{0, 1}, {0, 2}}},
        // Clock edges into registers, disabled and constant edges carry no path.
        {"no path edges",
         2,
         {{0, 1, CELL | TDB_EDGE_KIND_CLOCK}, {1, 0, CELL | TDB_EDGE_DISABLED}, {1, 0, DATA | TDB_EDGE_FROM_CONSTANT}},
         {},
         {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TDBG_LOOP_CUT> cuts = tdbg_find_loop_cuts(c.nodes, c.edges);
        std::vector<size_t> cut_edges;
        std::vector<std::vector<int32_t>> loops;
        for (const TDBG_LOOP_CUT& cut : cuts) cut_edges.push_back(cut.edge), loops.push_back(cut.loop);
        EXPECT_EQ(cut_edges, c.cut_edges);
        EXPECT_EQ(loops, c.loops);
        EXPECT_FALSE(has_loop(c.nodes, c.edges, cuts));
    }
}

class TsmCombinationalLoops : public TSM_FIXTURE {
protected:
    struct DESIGN {
        CDB_ATOM_NODE *r1, *a, *b, *r2;
    };
    // r1 -> a -> r2, with a feeding b and, when `loop`, b feeding a's second input.
    DESIGN build(const std::string& prefix, bool loop) {
        DESIGN d{};
        d.r1 = reg(prefix + "r1", nullptr);
        d.a = lut(prefix + "a", {out(d.r1), nullptr});
        d.b = lut(prefix + "b", {out(d.a)});
        if (loop) b.connect(d.a, DB_PORT_DATAB, out(d.b));
        d.r2 = reg(prefix + "r2", out(d.a));
        return d;
    }
    // The disabled edges that are no register's check edge.
    static std::vector<const TDB_EDGE*> cut_edges(const TDB_NETLIST& n) {
        std::vector<const TDB_EDGE*> cut;
        for (const TDB_EDGE* e : tdb_live_range(n.m_edges))
            if ((e->get_flags() & TDB_EDGE_DISABLED) && !e->is_check_edge()) cut.push_back(e);
        return cut;
    }
    static std::string name(const TDB_NODE* node) {
        std::string text;
        node->get_string_name(&tdb(), text);
        return text;
    }
};

// The same design twice, with and without the loop: the loop's copy gets one cut with a warning
// naming the loop and the edge, and its register path keeps the slacks of the copy without.
TEST_F(TsmCombinationalLoops, LoopThroughTwoLutsIsCutWithAWarningAndTheOtherPathsAreTimed) {
    const DESIGN looped = build("", true), plain = build("plain_", false);
    msg_get_default_report()->clear();
    TDB_NETLIST& n = analyse();

    const std::vector<const TDB_EDGE*> cut = cut_edges(n);
    ASSERT_EQ(cut.size(), 1u);
    const std::set<const CDB_ATOM_NODE*> loop_atoms{looped.a, looped.b};
    EXPECT_TRUE(loop_atoms.count(cut[0]->get_src_node()->get_atom()) && loop_atoms.count(cut[0]->get_dst_node()->get_atom()));
    const std::vector<MSG_RECORD> posted = msg_get_default_report()->records();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].severity, MSG_SEVERITY::WARNING);
    const std::string& text = posted[0].text;
    EXPECT_TRUE(text.starts_with("Combinational loop of 4 timing nodes (")) << text;
    EXPECT_TRUE(text.ends_with(") cut at the timing edge from " + name(cut[0]->get_src_node()) + " to " +
                               name(cut[0]->get_dst_node()) + ": no path through that edge is timed"))
        << text;
    for (const CDB_ATOM_ITERM* iterm :
         {looped.a->get_input_term_by_type(DB_PORT_DATAB), looped.b->get_input_term_by_type(DB_PORT_DATAA)})
        EXPECT_NE(text.find(name(n.get_tdb_node_from_iterm(iterm))), std::string::npos) << text;

    for (const TDB_TIMING_MODEL& model : models()) {
        SCOPED_TRACE(model.get_debug_string());
        for (bool setup : {true, false}) {
            if (setup && model.is_hold_only()) continue;
            EXPECT_NE(node_slack(looped.r2, model, setup), INT_MAX);
            EXPECT_EQ(node_slack(looped.r2, model, setup), node_slack(plain.r2, model, setup));
        }
    }
    // The cut stays, and a loop is reported once: the next rebuild warns no more.
    msg_get_default_report()->clear();
    analyse();
    EXPECT_TRUE(msg_get_default_report()->records().empty());
    EXPECT_EQ(cut_edges(tdb()).size(), 1u);
}
