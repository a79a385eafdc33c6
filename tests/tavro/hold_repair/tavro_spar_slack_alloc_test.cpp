// Components, write-back and the checks of the slack allocator on hand-built timing graphs.
#include "tavro_spar_slack_alloc_fixture.h"

#include "hold_repair/tavro_ir_utils_visitors.h"
#include "hold_repair/tavro_spar_slack_alloc_texts.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdbg.h"

#include <algorithm>
#include <climits>
#include <set>
#include <tuple>

namespace {

// Drives the slack allocator over small timing graphs and checks the components it builds, the
// slacks it writes back to the arc records, and its walks over the forest and its rings. A test
// first makes nodes and edges, then chooses arcs to give them records, then links those arcs with
// forest nodes and rings, and last creates an allocator. Some tests call build_component and
// inspect the graph it returns, while others call run and read the records, debug text or dump
// files. Tests with a table of cases reset the shared records and forest, or the switches and
// reports, between rounds so that one case does not leak into the next.
std::set<CDB_ATOM_ITERM*> arcs_of(const SLACK_COMPONENT& component) {
    std::set<CDB_ATOM_ITERM*> result;
    for (const auto& entry : component.arc_edges) result.insert(entry.key);
    return result;
}

// What a build gives: graph nodes (timing node ids), edges (ends and arc), the arc map and the
// topological order.
struct BUILT {
    std::vector<int> nodes;
    std::vector<std::tuple<int, int, CDB_ATOM_ITERM*>> edges;
    std::set<std::pair<CDB_ATOM_ITERM*, int>> arc_edges;
    std::vector<int> topo_order;
    // Nodes, edges and topological order are vectors, so their order must match as well. The arc
    // map is held as a set of pairs, so the order in which the map is iterated does not matter.
    bool operator==(const BUILT&) const = default;
};

// Reduces a component to plain values that can outlive it. Nodes become timing node ids, while
// edge ends stay graph ids, so two builds compare equal only if they numbered their nodes alike.
BUILT built(const SLACK_COMPONENT& component) {
    BUILT result;
    const COMPONENT_GRAPH& graph = component.graph;
    for (int n : graph.node_ids()) result.nodes.push_back(graph.get_node_value(n)->get_id());
    for (int e : graph.edge_ids())
        result.edges.emplace_back(graph.get_edge_src(e), graph.get_edge_dst(e), graph.get_edge_value(e).iterm);
    for (const auto& entry : component.arc_edges) result.arc_edges.emplace(entry.key, entry.value);
    result.topo_order = component.topo_order;
    return result;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Each search resumes one character after the last match, and npos ends the loop.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

class TavroSlackAllocComponents : public SLACK_ALLOC_FIXTURE {
protected:
    // Two forest trees (a1 over a2, a3 over a4) whose arcs meet at p, and a lone arc a5:
    //   k0 -> a1 -> p -> a2 -> k1      k3 -> a5 -> k4
    //   k0 -> a3 -> p -> a4 -> k2
    void build_two_trees_and_a_lone_arc() {
        const int k0 = keeper_node(), p = plain_node();
        a1 = arc_node("a1"), a2 = arc_node("a2"), a3 = arc_node("a3"), a4 = arc_node("a4"), a5 = arc_node("a5");
        for (int a : {a1, a3}) edge(k0, a), edge(a, p);
        // Each of a2 and a4 gets a keeper of its own here, the k1 and k2 of the drawing, whereas
        // a1 and a3 share k0.
        for (int a : {a2, a4}) edge(p, a), edge(a, keeper_node());
        edge(keeper_node(), a5), edge(a5, keeper_node());
        for (int a : {a1, a2, a3, a4, a5}) choose(a, 100, 200);
        // The roots come first because the forest node ids they return are passed as the parents
        // of a2 and a4.
        const int r1 = forest_node(a1), r3 = forest_node(a3);
        forest_node(a2, r1), forest_node(a4, r3), forest_node(a5);
        // Each ring holds a single leaf, so nothing in the forest links the two trees. They meet
        // just in the timing graph, at p.
        ring({forest_node_of(a2)}), ring({forest_node_of(a4)});
    }
    // Reads the id from the arc's record, so the arc must have been chosen and given its forest
    // node before.
    int forest_node_of(int node) { return arc(node).node_id; }

    int a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0;
};

TEST_F(TavroSlackAllocComponents, OverlappingTreesFormOneComponentAndALoneArcAnother) {
    build_two_trees_and_a_lone_arc();
    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;

    const SLACK_COMPONENT first = alloc.build_component(iterm(a1), covered);
    const std::set<CDB_ATOM_ITERM*> trees{iterm(a1), iterm(a2), iterm(a3), iterm(a4)};
    EXPECT_EQ(arcs_of(first), trees);
    // The build adds its four arcs to the caller's set. a5 is not among them, so it is still free
    // to seed a component of its own.
    EXPECT_EQ(covered.size(), 4u);
    EXPECT_FALSE(covered.contains(iterm(a5)));

    const SLACK_COMPONENT lone = alloc.build_component(iterm(a5), covered);
    EXPECT_EQ(arcs_of(lone), std::set<CDB_ATOM_ITERM*>{iterm(a5)});
    EXPECT_EQ(lone.graph.get_num_node_ids(), 3) << "the arc and its two keepers";

    // The allocator keeps its working records from build to build: nothing of an earlier build
    // shows in a later one.
    TAVRO_SPAR_SLACK_ALLOC::ARC_SET again;
    // This build gets a new covered set, because the first one already holds the four arcs of the
    // trees.
    const SLACK_COMPONENT rebuilt = alloc.build_component(iterm(a1), again);
    EXPECT_EQ(arcs_of(rebuilt), trees);
    EXPECT_EQ(rebuilt.graph.get_num_node_ids(), first.graph.get_num_node_ids());
    EXPECT_EQ(rebuilt.graph.get_num_edge_ids(), first.graph.get_num_edge_ids());

    // An arc edge takes its slacks from the record, a plain edge from the callback.
    for (int e : first.graph.edge_ids()) {
        const COMPONENT_EDGE& value = first.graph.get_edge_value(e);
        // The record slacks 100 and 200 set by the fixture method tell an arc edge from a plain
        // one.
        const std::pair<int, int> expected = value.iterm ? std::pair{100, 200} : PLAIN_SLACKS;
        EXPECT_EQ(std::pair(value.slack[HOLD], value.slack[SETUP]), expected) << e;
        // No split has run yet, so the current slacks still equal the base slacks.
        EXPECT_EQ(value.cur_slack, value.slack) << e;
    }
}

TEST_F(TavroSlackAllocComponents, GraphPassAddsNodesAndEdgesInQueueOrder) {
    // One forest tree a1 over a2 and a3:
    //   k0 -> a1 -> p -> a2 -> k1      s -> p (s met going backward only; u beyond it)
    //         a1 -> q -> a3 -> k2      u -> s
    //               p -> a3            x -> a2 excluded
    const int k0 = keeper_node(), a1 = arc_node("a1"), p = plain_node(), q = plain_node(), s = plain_node(),
              u = plain_node(), a2 = arc_node("a2"), a3 = arc_node("a3"), k1 = keeper_node(), k2 = keeper_node(),
              x = plain_node();
    edge(k0, a1), edge(a1, p), edge(a1, q), edge(s, p), edge(u, s), edge(p, a2), edge(p, a3), edge(q, a3);
    // The edge from x carries an extra flag bit beside the data kind, and neither x nor this edge
    // appears in the expected graph.
    edge(a2, k1), edge(a3, k2), edge(x, a2, TDB_EDGE_KIND_DATA | 0x20000000);
    for (int a : {a1, a2, a3}) choose(a);
    const int root = forest_node(a1);
    ring({forest_node(a2, root)}), ring({forest_node(a3, root)});

    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;
    const SLACK_COMPONENT component = alloc.build_component(iterm(a1), covered);
    const COMPONENT_GRAPH& graph = component.graph;
    std::vector<int> nodes;
    for (int n : graph.node_ids()) nodes.push_back(graph.get_node_value(n)->get_id());
    // Graph ids are positions in this list: a1 0, p 1, q 2, k0 3, a2 4, k1 5, a3 6, k2 7, s 8. The
    // edge ends below use them. u is absent because the walk does not go on past s.
    EXPECT_EQ(nodes, (std::vector<int>{a1, p, q, k0, a2, k1, a3, k2, s}));

    struct EDGE {
        int src, dst;
        CDB_ATOM_ITERM* arc;
        bool operator==(const EDGE&) const = default;
    };
    std::vector<EDGE> edges;
    for (int e : graph.edge_ids())
        edges.push_back({graph.get_edge_src(e), graph.get_edge_dst(e), graph.get_edge_value(e).iterm});
    // An edge carries the arc whose node it enters: 3 to 0 is k0 -> a1 and carries a1, while 0 to
    // 1 is a1 -> p and carries none. a3 is entered from both p and q, so edges 6 and 7 both carry
    // it.
    const std::vector<EDGE> expected{{0, 1, nullptr},   {0, 2, nullptr},   {3, 0, iterm(a1)},
                                     {4, 5, nullptr},   {1, 4, iterm(a2)}, {6, 7, nullptr},
                                     {1, 6, iterm(a3)}, {2, 6, iterm(a3)}, {8, 1, nullptr}};
    EXPECT_TRUE(edges == expected);
    // The order holds every node once, each edge's source before its target.
    std::vector<int> position(nodes.size(), -1);
    // Inverts the order, from place to node into node to place. at() throws on an id outside the
    // graph instead of writing past the vector.
    for (size_t i = 0; i < component.topo_order.size(); ++i)
        position.at(static_cast<size_t>(component.topo_order[i])) = static_cast<int>(i);
    // A node the order left out would still hold -1 here.
    EXPECT_EQ(std::count(position.begin(), position.end(), -1), 0);
    for (const EDGE& e : edges) EXPECT_LT(position[static_cast<size_t>(e.src)], position[static_cast<size_t>(e.dst)]);
    EXPECT_EQ(component.find_arc_edge(iterm(a1)), 2);
    EXPECT_EQ(component.find_arc_edge(iterm(a2)), 4);
    // Edges 6 and 7 both carry a3 and the lookup gives 7, so a later edge replaces an earlier one
    // in the arc map.
    EXPECT_EQ(component.find_arc_edge(iterm(a3)), 7) << "the highest edge carrying the arc";
}

TEST_F(TavroSlackAllocComponents, BuildIntoAnEarlierComponentGivesWhatAFreshBuildGives) {
    build_two_trees_and_a_lone_arc();
    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    // Builds with a new covered set and returns a BUILT, which stays valid after the temporary
    // component is gone.
    auto fresh = [&](int seed) {
        TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;
        return built(alloc.build_component(iterm(seed), covered));
    };
    const BUILT trees = fresh(a1), lone = fresh(a5);
    ASSERT_EQ(trees.nodes.size(), 8u) << "k0, a1, a3, p, a2, a4 and the keepers after a2 and a4";

    // Larger, smaller, then larger again into the same component.
    SLACK_COMPONENT reused;
    // The a1 component has 8 nodes and the a5 one has 3, so anything left from the first round
    // would show in the second. The third round checks that the component can grow again.
    for (int seed : {a1, a5, a1}) {
        TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;
        alloc.build_component(iterm(seed), covered, reused);
        EXPECT_TRUE(built(reused) == (seed == a1 ? trees : lone)) << seed;
        // The id is derived from the seed's logical port, so it has to be set anew when the same
        // component object is reused.
        EXPECT_EQ(reused.id, slack_component_id(CDB_ATOM_LOGICAL_PORT(iterm(seed))));
    }
}

TEST_F(TavroSlackAllocComponents, ClockEdgeIntoARegisterArcJoinsTheComponentOnce) {
    // A register's data input r shares the register's node; x -> r is a clock edge, which r's own
    // fan-in walk (data edges only) does not meet. One tree r over x: r is linked first.
    //   p -> x -> r (clock)
    CDB_ATOM_OTERM* none = nullptr;
    // A LUT with one unconnected input supplies the iterm here. What makes r a register for the
    // timing graph is the type given to its node below.
    CDB_ATOM_ITERM* r_iterm =
        b.lut("r", std::span<CDB_ATOM_OTERM* const>(&none, 1), 0x2)->get_input_term_by_type(CDB_LUT_INPUT_PORTS[0]);
    const int r = tdb.add_node(TDB_NODE_REGISTER | TDB_NODE_ATOM_ITERM, TDB_STA_INPUT, r_iterm, nullptr);
    // This node was not made by arc_node, so its iterm is entered by hand; choose(r) and iterm(r)
    // below depend on the entry.
    iterm_of[r] = r_iterm;
    const int x = arc_node("x"), p = plain_node();
    edge(p, x), edge(x, r, TDB_EDGE_CELL | TDB_EDGE_KIND_CLOCK);
    choose(r), choose(x);
    const int root = forest_node(r);
    ring({forest_node(x, root)});

    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;
    const BUILT component = built(alloc.build_component(iterm(r), covered));
    // The seed r gets graph id 0, then x gets 1 and p gets 2.
    EXPECT_EQ(component.nodes, (std::vector<int>{r, x, p}));
    using EDGE = std::tuple<int, int, CDB_ATOM_ITERM*>;
    // The clock edge from x to r is present exactly once and carries r's iterm, like a data edge
    // into an arc would.
    EXPECT_EQ(component.edges, (std::vector<EDGE>{{1, 0, iterm(r)}, {2, 1, iterm(x)}}));
    // The ids were given from the seed backward, so the topological order is their reverse: p, x,
    // r.
    EXPECT_EQ(component.topo_order, (std::vector<int>{2, 1, 0}));
}

TEST_F(TavroSlackAllocComponents, RunProcessesEachComponentOnceAndDumpsOnlyThoseWithSeveralArcs) {
    build_two_trees_and_a_lone_arc();
    cfg_set_on("tavro_spar_slalloc_dump_connected_component");
    debug_on(false);  // arc and plain slacks differ: discontinuities are reported, not raised
    // The folder is emptied first, so dumps from an earlier run cannot be counted below.
    std::filesystem::remove_all(test_temp_folder() / "graphs");
    std::filesystem::create_directory(test_temp_folder() / "graphs");
    // The dump file name has no folder in it, so the files land in the current directory.
    std::filesystem::current_path(test_temp_folder() / "graphs");
    allocator().run(0);

    const std::string text = debug_text();
    // There are five chosen arcs but two components: an arc covered by an earlier component does
    // not start another.
    EXPECT_EQ(count_of(text, "Processing component "), 2u) << text;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename();
        // The discontinuity report writes a graphml file too, whose name starts with irspar, so
        // just names starting with it count as component dumps.
        if (name.starts_with("it")) files.push_back(name);
    }
    const uint32_t id = slack_component_id(CDB_ATOM_LOGICAL_PORT(iterm(a1)));
    // The id in the name is that of seed a1. The component of a5 has a single arc and leaves no
    // file.
    EXPECT_EQ(files, std::vector<std::string>{"it0_comp" + std::to_string(id) + ".graphml"});
}

TEST_F(TavroSlackAllocComponents, ForestWhoseArcsAllMeetGivesOneComponent) {
    // Three lone roots chained through plain nodes: r1 -> a -> p -> b -> q -> c -> r2.
    const int a = arc_node("a"), bb = arc_node("b"), c = arc_node("c"), p = plain_node(), q = plain_node();
    edge(keeper_node(), a), edge(a, p), edge(p, bb), edge(bb, q), edge(q, c), edge(c, keeper_node());
    // Each arc is the root of its own tree, so the forest does not connect them; the shared plain
    // nodes p and q do.
    for (int n : {a, bb, c}) choose(n), forest_node(n);
    debug_on();
    allocator().run(0);
    EXPECT_EQ(count_of(debug_text(), "Processing component "), 1u) << debug_text();
}

TEST_F(TavroSlackAllocComponents, ExaminedArcIsRecordedButNotExpanded) {
    // Forest tree a over x; x is examined only (selected 2). x's own fan-in u is never discovered.
    const int a = arc_node("a"), x = arc_node("x"), p = plain_node();
    edge(keeper_node(), a), edge(a, p), edge(p, x), edge(x, keeper_node());
    // EXAMINED gives x a record without making it an arc to expand, unlike a, which is chosen in
    // the default way.
    choose(a), choose(x, 100, 200, ARC_INFO::EXAMINED);
    const int root = forest_node(a);
    ring({forest_node(x, root)});
    {
        TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
        TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;
        const SLACK_COMPONENT component = alloc.build_component(iterm(a), covered);
        EXPECT_EQ(arcs_of(component), std::set<CDB_ATOM_ITERM*>{iterm(a)}) << "the edge into x is a plain edge";
        // x counts as covered although no arc edge carries it, so being covered and being in the
        // arc map are separate things.
        EXPECT_TRUE(covered.contains(iterm(x)));
    }
    const int u = plain_node();
    // x now has a second fan-in. The walk reaches x from p but does not expand it, so u never gets
    // a build record.
    edge(u, x);
    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;
    // Adding the edges into x looks up the build record of each source. The one for p exists, the
    // one for u does not, and the lookup's check raises the error.
    EXPECT_INTERNAL_ERROR(alloc.build_component(iterm(a), covered), "next_build_it != node_build_info.end()");
}

TEST_F(TavroSlackAllocComponents, KeeperFeedingAnArcGetsAKeeperEdgeToTheArcSource) {
    // Atoms: register r drives lut l. Timing: a0 (r's data input) -> k (register) -> q (r's output)
    // -> al (l's input); a0 and al share a forest tree, so k and q join the component.
    CDB_ATOM_NODE* r = b.reg("r", out(b.input_pin("d_pin", 0)), nullptr);
    // A named variable is needed because the span below takes its address.
    CDB_ATOM_OTERM* r_out = out(r);
    CDB_ATOM_NODE* l = b.lut("l", std::span<CDB_ATOM_OTERM* const>(&r_out, 1), 0x2);
    const int a0 = tdb.add_node(TDB_NODE_ATOM_ITERM, TDB_STA_INPUT, r->get_input_term_by_type(DB_PORT_D), nullptr);
    iterm_of[a0] = r->get_input_term_by_type(DB_PORT_D);
    const int al =
        tdb.add_node(TDB_NODE_ATOM_ITERM, TDB_STA_INPUT, l->get_input_term_by_type(CDB_LUT_INPUT_PORTS[0]), nullptr);
    iterm_of[al] = l->get_input_term_by_type(CDB_LUT_INPUT_PORTS[0]);
    // q carries r's output term, the same term that drives l. This ties the timing path k -> q ->
    // al to the atom netlist.
    const int k = keeper_node(), q = tdb.add_node(0, TDB_STA_OUTPUT, nullptr, r_out);
    edge(plain_node(), a0), edge(a0, k), edge(k, q, TDB_EDGE_CELL), edge(q, al), edge(al, plain_node());
    choose(a0), choose(al);
    const int root = forest_node(al);
    // The seed al is the root and a0 its leaf, so the build reaches a0 through the forest as well
    // as through the timing graph.
    ring({forest_node(a0, root)});

    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;
    const SLACK_COMPONENT component = alloc.build_component(iterm(al), covered);
    const COMPONENT_GRAPH& graph = component.graph;
    // The keeper edge is expected to be the last one added, so it has the highest edge id.
    const int last = graph.get_num_edge_ids() - 1;
    // The source is taken from the arc edge of al, and the check below confirms that it is q.
    const int arc_source = graph.get_edge_src(component.find_arc_edge(iterm(al)));
    EXPECT_EQ(graph.get_node_value(graph.get_edge_src(last))->get_id(), k);
    EXPECT_EQ(graph.get_edge_dst(last), arc_source);
    EXPECT_EQ(graph.get_node_value(arc_source)->get_id(), q);
    const COMPONENT_EDGE& keeper_edge = graph.get_edge_value(last);
    EXPECT_EQ(keeper_edge.iterm, nullptr);
    // INT_MAX stands for no slack. Such an edge cannot be the worst on a path, so it adds
    // connectivity without limiting anything.
    EXPECT_EQ(keeper_edge.slack, (std::array<int, 2>{INT_MAX, INT_MAX}));
    EXPECT_EQ(keeper_edge.cur_slack, (std::array<int, 2>{INT_MAX, INT_MAX}));
}

// The values are literals, so a change to the hash fails here. It would also change the dump file
// names and the ids in messages. The third case has a first field above INT_MAX.
TEST(TavroSlackAllocComponentId, HashOfTheSeedLogicalPortModulo2To32) {
    EXPECT_EQ(slack_component_id(CDB_ATOM_LOGICAL_PORT(0, 0, 0)), 4090745585u);
    EXPECT_EQ(slack_component_id(CDB_ATOM_LOGICAL_PORT(1, 2, 3)), 4090812151u);
    EXPECT_EQ(slack_component_id(CDB_ATOM_LOGICAL_PORT(0x80000005u, 20, 1)), 1943597323u);
}

// A register that feeds itself through a LUT, in the timing netlist the suite builds: with both
// connections of the loop chosen, the component runs from the register's output to its data
// input and has no cycle.
TEST_F(TavroSlackAllocComponents, RegisterFeedbackIsNoCycle) {
    CDB_ATOM_NODE* clock = b.atom(CDB_ATOM_TYPE_CLKBUF, "clk");
    CDB_ATOM_NODE* r = b.reg("r", nullptr, out(clock));
    CDB_ATOM_OTERM* q = out(r);
    CDB_ATOM_NODE* l = b.lut("l", std::span<CDB_ATOM_OTERM* const>(&q, 1), 0x1);
    // The loop needs both atoms to exist, so the register is created without a data input and
    // connected once the LUT is there.
    b.connect(r, DB_PORT_D, out(l));
    // The timing nodes come from the netlist here, so the loop below finds them by iterm and fills
    // iterm_of itself.
    tdbg_update_netlist(tdb);
    for (CDB_ATOM_ITERM* iterm : {l->get_input_term_by_type(DB_PORT_DATAA), r->get_input_term_by_type(DB_PORT_D)}) {
        const int node = tdb.get_tdb_node_from_iterm(iterm)->get_id();
        iterm_of[node] = iterm;
        choose(node), forest_node(node);
    }
    // Clears what the setup may have posted, so that the check after the build sees just the
    // messages of the build.
    msg_get_default_report()->clear();
    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;
    const SLACK_COMPONENT component = alloc.build_component(r->get_input_term_by_type(DB_PORT_D), covered);

    EXPECT_TRUE(msg_get_default_report()->records().empty());
    EXPECT_EQ(arcs_of(component), (std::set<CDB_ATOM_ITERM*>{l->get_input_term_by_type(DB_PORT_DATAA),
                                                              r->get_input_term_by_type(DB_PORT_D)}));
    const COMPONENT_GRAPH& graph = component.graph;
    std::vector<size_t> position(static_cast<size_t>(graph.get_num_node_ids()));
    for (size_t i = 0; i < component.topo_order.size(); ++i) position[static_cast<size_t>(component.topo_order[i])] = i;
    for (int e : graph.edge_ids()) {
        // A cut edge loses its slacks and reads INT_MAX, so a real hold slack on each edge shows
        // that nothing was cut.
        EXPECT_NE(graph.get_edge_value(e).slack[HOLD], INT_MAX) << e;
        EXPECT_LT(position[static_cast<size_t>(graph.get_edge_src(e))], position[static_cast<size_t>(graph.get_edge_dst(e))]);
    }
    for (int n : graph.node_ids()) {
        if (graph.get_node_value(n)->is_keeper()) {
            // The loop is open at the register: its keeper may start a path in the component but
            // is never entered by one.
            EXPECT_EQ(graph.first_in_edge(n), KGL::INVALID_ID);
        }
    }
    allocator().run(0);
}

// A cycle (a self-loop, or a -> p -> b -> q -> a) is cut at the edge that closes it in the
// component's depth-first search, with a warning naming that edge: it loses its slacks, every
// other edge runs forward in the order, and the run goes on (the dump written as usual: for a
// component of several arcs).
TEST_F(TavroSlackAllocComponents, CycleIsCutAtTheEdgeClosingItWithAWarning) {
    struct CASE {
        const char* name;
        bool self_loop;
    };
    for (const CASE& c : {CASE{"self-loop", true}, CASE{"through four nodes", false}}) {
        SCOPED_TRACE(c.name);
        // The case name is part of the atom name, because the atoms and timing nodes of the first
        // round still exist in the second.
        const int a = arc_node(std::string("a_") + c.name), bb = arc_node(std::string("b_") + c.name);
        if (c.self_loop) {
            // The keeper edge gives the self-loop case one ordinary edge next to the one that is
            // cut.
            edge(keeper_node(), a), edge(a, a);
            choose(a), forest_node(a);
        } else {
            const int p = plain_node(), q = plain_node();
            edge(a, p), edge(p, bb), edge(bb, q), edge(q, a);
            // a and b are roots of separate trees, so the timing cycle alone brings them into one
            // component.
            choose(a), choose(bb), forest_node(a), forest_node(bb);
        }
        set_switches({{"tavro_spar_slalloc_dump_connected_component", true}});
        const uint32_t id = slack_component_id(CDB_ATOM_LOGICAL_PORT(iterm(a)));
        const std::string file = "it3_comp" + std::to_string(id) + ".graphml";
        // A dump left by an earlier run would otherwise satisfy the existence check at the end of
        // the round.
        std::filesystem::remove(file);
        msg_get_default_report()->clear();

        TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
        TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;
        const SLACK_COMPONENT component = alloc.build_component(iterm(a), covered);
        const COMPONENT_GRAPH& graph = component.graph;
        std::vector<size_t> position(static_cast<size_t>(graph.get_num_node_ids()));
        for (size_t i = 0; i < component.topo_order.size(); ++i) position[static_cast<size_t>(component.topo_order[i])] = i;
        std::vector<int> cut;
        for (int e : graph.edge_ids()) {
            const COMPONENT_EDGE& value = graph.get_edge_value(e);
            // INT_MAX in both kinds marks the cut edge. It is left out of the order check, since
            // it closes the cycle and cannot run forward.
            if (value.slack == std::array<int, 2>{INT_MAX, INT_MAX}) {
                cut.push_back(e);
                continue;
            }
            EXPECT_LT(position[static_cast<size_t>(graph.get_edge_src(e))], position[static_cast<size_t>(graph.get_edge_dst(e))]) << e;
        }
        // One cycle costs one edge: in the case through four nodes, three of the four edges keep
        // their slacks.
        ASSERT_EQ(cut.size(), 1u);
        const auto name = [&](int node) {
            std::string text;
            graph.get_node_value(node)->get_string_name(&tdb, text);
            return text;
        };
        const std::vector<MSG_RECORD> posted = msg_get_default_report()->records();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].severity, MSG_SEVERITY::WARNING);
        // The expected names are read from the cut edge found above, so the message must agree
        // with the graph, while the test does not fix which edge that is.
        EXPECT_EQ(posted[0].text, "IRSPAR connected component " + std::to_string(id) + " has a cycle: cut at the timing edge from " +
                                      name(graph.get_edge_src(cut[0])) + " to " + name(graph.get_edge_dst(cut[0])));

        // The iteration number 3 appears in the dump name, which is why the file looked for starts
        // with it3.
        allocator().run(3);
        EXPECT_EQ(std::filesystem::exists(file), !c.self_loop);  // a component of one arc is not dumped
        // Drops the records, forest and iterm map of this round so that the next run sees just its
        // own arcs.
        arcs = {}, forest = {}, iterm_of.clear();
    }
    msg_get_default_report()->clear();
}
TEST_F(TavroSlackAllocComponents, SlackDiscontinuityDependsOnBothSwitches) {
    // k -> a -> b -> k2: node a has in-slack 10 (a's record) and out-slack 20 (b's record).
    struct CASE {
        const char* name;
        bool debug, ie;
        bool reported, raised;
    };
    // The debug switch comes first: when it is off, nothing is reported or raised even though the
    // error switch is on.
    const CASE cases[] = {{"debug off", false, true, false, false},
                          {"debug on, error off", true, false, true, false},
                          {"both on", true, true, true, true}};
    const int a = arc_node("a"), bb = arc_node("b");
    edge(keeper_node(), a), edge(a, bb);
    // The edge leaving b gets 20 like b's record, so b is continuous and a is the one arc node
    // whose slacks disagree.
    edge_slacks[edge(bb, keeper_node())] = {20, 20};
    choose(a, 10, 10), choose(bb, 20, 20);
    const int root = forest_node(a);
    ring({forest_node(bb, root)});
    const auto file = test_temp_folder() / SLACK_ALLOC_TEXT::DISCONTINUOUS_FILE;
    for (const CASE& c : cases) {
        // Debug output is on in all cases, so a missing report is due to the allocator's own
        // switch.
        cfg_set_on("debug_msg");
        set_switches({{"tavro_spar_debug_slalloc", c.debug}, {"tavro_spar_ie_on_slack_discontinuity", c.ie}});
        msg_clear_debug_lines();
        std::filesystem::remove(file);
        TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
        TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;
        if (c.raised) {
            EXPECT_INTERNAL_ERROR(alloc.build_component(iterm(a), covered), "Detected slack discontinuity");
        } else {
            alloc.build_component(iterm(a), covered);
        }
        const size_t reports = count_of(debug_text(), "Slack discontinuity: iteration 0 component ");
        // Hold and setup both jump from 10 to 20 at a, which gives two reports. When the error is
        // raised, it ends the build after the first.
        EXPECT_EQ(reports, c.reported ? (c.raised ? 1u : 2u) : 0u) << c.name << ": one per kind unless raised";
        // In the raising case the file exists as well, so it is written before the error ends the
        // build.
        EXPECT_EQ(std::filesystem::exists(file), c.reported) << c.name;
    }
}

class TavroSlackAllocWriteBack : public SLACK_ALLOC_FIXTURE {};

TEST_F(TavroSlackAllocWriteBack, AllocatedDeltasBecomeTheRecordSlacks) {
    // Every row is a lone arc between two keepers with clock domain (0, 1), whose worst setup
    // slack is -120. Fixed delay budgets preset the deltas; the split leaves locked kinds alone.
    struct CASE {
        const char* name;
        int hold, setup;
        int min_budget_extra, max_budget_extra;  // budget - delay; INT_MAX: no budget
        bool with_utils;
        int hold_after, setup_after, norm_after;
        bool ignored;
    };
    // INT_MAX has two meanings in this table: no slack in the slack columns and no budget in the
    // budget columns.
    constexpr int NONE = INT_MAX;
    // The record receives the negated delta. A minimum budget 5 above the delay gives delta_hold 5
    // and hold slack -5; a maximum budget 40 above it gives delta_setup -40 and setup slack 40.
    // Normalising subtracts the domain's worst slack: 40 - (-120) = 160. A slack of INT_MAX or
    // -INT_MAX stays as it was whatever the budget, and a filtered arc keeps its slacks and has
    // its goal set to IGNORE.
    const CASE cases[] = {
        {"delta_hold 5", -5, NONE, 5, NONE, true, -5, NONE, 777, false},
        {"delta_hold 5 over an old hold slack of 30", 30, NONE, 5, NONE, true, -5, NONE, 777, false},
        {"delta_setup -40, domain worst -120", NONE, 300, NONE, 40, true, NONE, 40, 160, false},
        {"delta_hold 0 with a known old slack", 50, NONE, 0, NONE, true, 0, NONE, 777, false},
        {"slacks INT_MAX", NONE, NONE, 5, 40, true, NONE, NONE, 777, false},
        {"slacks -INT_MAX", -INT_MAX, -INT_MAX, 5, 40, true, -INT_MAX, -INT_MAX, 777, false},
        {"filtered (dual critical)", 20, 30, NONE, NONE, true, 20, 30, 777, true},
        {"no utilities", NONE, 300, NONE, 40, false, NONE, 40, 777, false},
    };
    TAVRO_IR_UTILS utils{DEV_DEVICE_ENUM(0), 0, nullptr, nullptr, nullptr, {}, nullptr, 15};
    SETUP_WNS_VISITOR worst(utils);
    STA_CORNER_RESULT corner;
    // Feeds the visitor one setup slack of -120 for source clock 0 and destination clock 1, the
    // same pair each record gets below. It is done once and serves all rows.
    worst.on_slack(STA_SLACK_CALCULATOR_HELPER(corner, true, STA_SLACK{-120, 0, 1, 0}, nullptr));

    for (const CASE& c : cases) {
        arcs = {};
        forest.clear();
        const int n = arc_node(c.name);
        edge(keeper_node(), n), edge(n, keeper_node());
        ARC_INFO& record = choose(n, c.hold, c.setup);
        // 777 is a marker: where a row still expects it after the run, the normalised slack was
        // not written.
        record.src_clock_id = 0, record.dst_clock_id = 1, record.norm_setup_slack = 777;
        // The budget is set relative to the record's own delay, so the resulting delta equals the
        // extra in the table whatever that delay is.
        if (c.min_budget_extra != NONE) record.min_delay_budget = record.min_delay + c.min_budget_extra;
        if (c.max_budget_extra != NONE) record.max_delay_budget = record.max_delay + c.max_budget_extra;
        forest_node(n);
        // Without the utilities there is no worst slack to normalise against. The last row shows
        // that the setup slack is still written and the normalised one left alone.
        allocator(c.with_utils ? &utils : nullptr).run(0);

        const ARC_INFO& after = arc(n);
        EXPECT_EQ(after.hold_slack, c.hold_after) << c.name;
        EXPECT_EQ(after.setup_slack, c.setup_after) << c.name;
        EXPECT_EQ(after.norm_setup_slack, c.norm_after) << c.name;
        EXPECT_EQ(after.goal == ARC_GOAL::IGNORE, c.ignored) << c.name;
    }
}

TEST_F(TavroSlackAllocWriteBack, MinusIntMaxReadsAsNoSlackInsideTheComponent) {
    const int a = arc_node("a");
    edge(keeper_node(), a), edge(a, keeper_node());
    choose(a, -INT_MAX, -INT_MAX), forest_node(a);
    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;
    const SLACK_COMPONENT component = alloc.build_component(iterm(a), covered);
    const COMPONENT_EDGE& value = component.graph.get_edge_value(component.find_arc_edge(iterm(a)));
    // The record's -INT_MAX turns into INT_MAX on the edge. Taken as a number, it would be the
    // worst slack of any path through the edge and would hide real failures.
    EXPECT_EQ(value.slack, (std::array<int, 2>{INT_MAX, INT_MAX}));
    EXPECT_EQ(value.cur_slack, (std::array<int, 2>{INT_MAX, INT_MAX}));
}

class TavroSlackAllocForest : public SLACK_ALLOC_FIXTURE {};

TEST_F(TavroSlackAllocForest, ConnectedArcsAreTheTreeOrTheRing) {
    // Tree t over (u over v, w); lone nodes x and y on one ring.
    const int t = arc_node("t"), u = arc_node("u"), v = arc_node("v"), w = arc_node("w");
    const int x = arc_node("x"), y = arc_node("y");
    for (int n : {t, u, v, w, x, y}) choose(n);
    // Parents are created before their children. v hangs under u, and w directly under t.
    const int ft = forest_node(t), fu = forest_node(u, ft), fv = forest_node(v, fu), fw = forest_node(w, ft);
    ring({fv}), ring({fw});
    ring({forest_node(x), forest_node(y)});
    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    // The answer starts at the root and goes down, with u's child v before u's sibling w. It is
    // the same whichever leaf is asked for.
    const std::vector<CDB_ATOM_ITERM*> tree{iterm(t), iterm(u), iterm(v), iterm(w)};
    EXPECT_EQ(alloc.query_connected_arcs(iterm(v)), tree);
    EXPECT_EQ(alloc.query_connected_arcs(iterm(w)), tree);
    // Lone nodes have no tree, so the ring is walked instead. It starts at the arc asked for, so y
    // comes before x.
    EXPECT_EQ(alloc.query_connected_arcs(iterm(y)), (std::vector<CDB_ATOM_ITERM*>{iterm(y), iterm(x)}));
}

TEST_F(TavroSlackAllocForest, BrokenRingsAndMissingRecordsAreInternalErrors) {
    struct CASE {
        const char* name;
        int next_of_x;  // -1, or 1 for y
        int next_of_y;
        bool y_has_record;
        const char* condition;
    };
    // The rows fail at successive places: at the queried arc's own link, at the link of the next
    // ring member, and at the record of a member that has a forest node but was never chosen.
    const CASE cases[] = {
        {"lone node without ring", -1, 0, true, "query_arc->next_same_tlp_node != KGL::INVALID_ID"},
        {"-1 further on the ring", 1, -1, true, "false"},
        {"ring arc without record", 1, 0, false, "false"},
    };
    for (const CASE& c : cases) {
        arcs = {};
        forest.clear();
        const int x = arc_node("x"), y = arc_node("y");
        // The order fixes the forest ids that the table uses as links: x is 0 and y is 1. y gets
        // its node straight from the forest, since in one row it has no record.
        choose(x), forest_node(x), forest.allocate_node(iterm(y));
        if (c.y_has_record) choose(y).next_same_tlp_node = c.next_of_y;
        // Set after forest_node, so the link from the table is the one the query sees.
        arc(x).next_same_tlp_node = c.next_of_x;
        if (!c.y_has_record) arcs.erase(iterm(y));
        TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
        EXPECT_INTERNAL_ERROR(alloc.query_connected_arcs(iterm(x)), c.condition);
    }
    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    // This arc has neither record nor forest node, so the query fails at its first check, before
    // any tree or ring is looked at.
    EXPECT_INTERNAL_ERROR(alloc.query_connected_arcs(iterm(arc_node("unknown"))), "query_arc");
}

TEST_F(TavroSlackAllocForest, MarkRerouteTakesTheRingAndTheAncestors) {
    // Tree t over u over leaf v; v's ring also holds lone w; s is lone and untouched.
    const int t = arc_node("t"), u = arc_node("u"), v = arc_node("v"), w = arc_node("w"), s = arc_node("s");
    for (int n : {t, u, v, w, s}) choose(n);
    const int ft = forest_node(t), fu = forest_node(u, ft), fv = forest_node(v, fu);
    forest_node(s);
    // w is no relative of v in the forest and is reached through this ring alone.
    ring({fv, forest_node(w)});
    {
        TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
        alloc.mark_reroute(iterm(v));
        // One call marks v itself, its ring neighbour w, and its ancestors u and t.
        for (int n : {t, u, v, w}) EXPECT_EQ(arc(n).filter_state, ARC_INFO::REROUTE) << n;
        EXPECT_EQ(arc(s).filter_state, ARC_INFO::UNDECIDED);
    }
    // An ancestor already REROUTE ends the climb.
    for (int n : {t, u, v, w}) arc(n).filter_state = ARC_INFO::UNDECIDED;
    arc(u).filter_state = ARC_INFO::REROUTE;
    allocator().mark_reroute(iterm(v));
    // The climb from v stops at u, so t is not reached. Marking an arc also marks those above it,
    // so an ancestor that is already marked normally needs no further climb.
    EXPECT_EQ(arc(t).filter_state, ARC_INFO::UNDECIDED);
}

TEST_F(TavroSlackAllocForest, MarkRerouteRefusesFilteredArcsAndBrokenRings) {
    struct CASE {
        const char* name;
        bool leaf_filtered, ring_filtered, parent_filtered, ring_broken;
        const char* condition;
    };
    const CASE cases[] = {
        {"the arc itself filtered", true, false, false, false, "this_arc->filter_state != ARC_INFO::NO_REROUTE"},
        {"a ring arc filtered", false, true, false, false, "next_arc->filter_state != ARC_INFO::NO_REROUTE"},
        {"the parent filtered", false, false, true, false, "parent_arc->filter_state != ARC_INFO::NO_REROUTE"},
        {"-1 on the ring", false, false, false, true, "next_arc_id != KGL::INVALID_ID"},
    };
    for (const CASE& c : cases) {
        arcs = {};
        forest.clear();
        const int p = arc_node("p"), leaf = arc_node("leaf"), other = arc_node("other");
        for (int n : {p, leaf, other}) choose(n);
        // The inner call runs first, so p has its forest node before leaf is linked under it.
        const int fleaf = forest_node(leaf, forest_node(p));
        ring({fleaf, forest_node(other)});
        // This must follow ring(), which set the link that is now broken. The walk goes from leaf
        // to other and then meets -1 instead of returning to leaf.
        if (c.ring_broken) arc(other).next_same_tlp_node = -1;
        if (c.leaf_filtered) arc(leaf).filter_state = ARC_INFO::NO_REROUTE;
        if (c.ring_filtered) arc(other).filter_state = ARC_INFO::NO_REROUTE;
        if (c.parent_filtered) arc(p).filter_state = ARC_INFO::NO_REROUTE;
        TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
        // The variable in the condition text tells which check fired, so a row cannot pass because
        // some other arc was refused.
        EXPECT_INTERNAL_ERROR(alloc.mark_reroute(iterm(leaf)), c.condition);
    }
}
