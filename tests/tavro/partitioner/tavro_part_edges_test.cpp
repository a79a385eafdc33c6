// The edges between part nodes: which connections make which edges, the fanout cap, the ties
// between logical RAMs, regions and macro pieces, the statistics texts, the forest diagnostic, and
// the edges of a gathered built-in design.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fit/fit_queries.h"
#include "partitioner/tavro_part_names.h"
#include "partitioner/tavro_part_netlist_queries.h"
#include "project/project_builtin_design.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

#include <cstdio>
#include <functional>

namespace {

using MACROS = FIT::MACROS;
using EDGE_ROW = std::tuple<int, int, std::vector<uint32_t>, int64_t>;  // type, driver, sinks, weight
using P = TAVRO_PART;

// Flattens the edges in the order they were built, so comparisons also check the order of edges
// and of sinks. Driver and sinks are netlist node ids, not part node numbers; a driver of -1 means
// that the edge has none.
std::vector<EDGE_ROW> edges_of(const PART_PROBE& part) {
    std::vector<EDGE_ROW> edges;
    for (const auto& edge : part.m_edges) edges.emplace_back(edge->type, edge->driver, edge->sinks, edge->weight);
    return edges;
}

// A macro of the nodes at the x offsets given.
void add_macro(PART_STATE& s, MACROS::TYPE type, std::vector<uint32_t> nodes, std::vector<short> x = {}) {
    MACROS::MACRO_DATA macro;
    macro.type = type;
    for (size_t i = 0; i < nodes.size(); ++i) {
        macro.nodes.emplace_back(nodes[i]);
        // Nodes beyond the end of x get offset 0, so a macro given without offsets sits in one
        // column.
        macro.offsets.push_back({i < x.size() ? x[i] : short(0), 0, -1});
    }
    s.state.macros.macros.push_back(macro);
}

// Every connection critical: slack ratio 0 and a slack of -1 ns.
FIT::TIMING all_critical(const FIT::STATE& state) {
    FIT::TIMING timing;
    // The entries are taken from the fanin as it is now, so the connections must be finished
    // before this is called.
    for (FIT::NODE_ID node : state.netlist.nodes)
        for (const auto& [port, driver] : state.netlist.graph.node_data[node.value].fanin) {
            timing.slack[FIT::ITERM{node, port}] = -1e-9f;
            timing.slack_ratio[FIT::ITERM{node, port}] = 0.0f;
        }
    return timing;
}

void set_global(PART_STATE& s, uint32_t node, PART_FIXTURE_IPORT port) {
    // The mark belongs to one input pin and not to the net, so a net with two global sinks needs
    // two calls.
    s.state.netlist.global_edges.insert(FIT::ITERM{FIT::NODE_ID(node), FIT::IPORT{FIT::IPORT_TYPE_ID(port), 0}},
                                        FIT::GLOBAL_EDGE_STATE::On);
}

// build() gives the table rows a partitioner whose clock ports and timing are fixed by hand, so
// the expected weights do not hang on a device or a timing analysis.
struct TavroPartEdges : PART_TEST {
    // The partitioner on the state with the options, CLK inputs as the LAB clock class and every
    // connection critical when timing is on; its part nodes and edges built.
    std::unique_ptr<PART_PROBE> build(PART_STATE& s, const std::vector<std::pair<const char*, const char*>>& options) {
        // Options go in before the probe is made, because its m_opts is read right after
        // construction.
        for (const auto& [name, value] : options) cfg_set_value(name, value);
        auto part = std::make_unique<PART_PROBE>(s.state);
        part->m_lab_clock_ports = {CLK};
        if (part->m_opts.use_timing) {
            auto engine = std::make_unique<FIXED_TIMING_ENGINE>();
            // The slacks are computed from the finished state and the engine is handed over before
            // the edges are built, as the timing edges take their weights from it.
            engine->timing = all_critical(s.state);
            part->m_timing_engine = std::move(engine);
        }
        // The part nodes must exist first: a connection makes an edge just when its ends lie in
        // different part nodes.
        part->build_netlist_nodes(PARTITIONER::PROBLEM());
        part->build_netlist_edges();
        return part;
    }
};

TEST_F(TavroPartEdges, EdgesOfTinyStates) {
    const std::vector<std::pair<const char*, const char*>> no_timing{{"tavro_part_use_timing", "0"}};
    // Each row fills a 2 by 2 state and lists the full set of edges it must give; an empty list
    // means no edge at all.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> options;
        std::function<void(PART_STATE&)> make;
        std::vector<EDGE_ROW> expected;
    } cases[] = {
        {"sinks inside the driver's part node", {},
         [](PART_STATE& s) {
             // Driver and sink are in one macro and so in one part node. Even the critical
             // connection leaves nothing to cut, and no timing edge appears.
             const uint32_t d = s.add_node(FF_LAB), n = s.add_node(LCELL);
             s.connect(d, Q, n, DATAA);
             add_macro(s, MACROS::TYPE::Default, {d, n});
         },
         {}},
        {"fanout limit 5: four pins kept", {{"tavro_part_fanout_limit", "5"}, {"tavro_part_use_timing", "0"}},
         [](PART_STATE& s) {
             // Three sinks and the driver make 4 pins, which is below the limit of 5.
             const uint32_t d = s.add_node(FF_LAB);
             for (int i = 0; i < 3; ++i) s.connect(d, Q, s.add_node(LCELL), DATAA);
         },
         {{P::EDGE_DEFAULT, 0, {1, 2, 3}, 1}}},
        {"fanout limit 5: five pins dropped", {{"tavro_part_fanout_limit", "5"}, {"tavro_part_use_timing", "0"}},
         [](PART_STATE& s) {
             // Four sinks and the driver make 5 pins. Reaching the limit is enough to drop the
             // net, so the pin count must stay below it.
             const uint32_t d = s.add_node(FF_LAB);
             for (int i = 0; i < 4; ++i) s.connect(d, Q, s.add_node(LCELL), DATAA);
         },
         {}},
        {"critical connections", {},
         [](PART_STATE& s) {
             // Each critical sink gets its own two-pin edge of weight 25, ahead of the one default
             // edge of weight 1 that holds both sinks.
             const uint32_t d = s.add_node(FF_LAB);
             for (int i = 0; i < 2; ++i) s.connect(d, Q, s.add_node(LCELL), DATAA);
         },
         {{P::EDGE_TIMING, 0, {1}, 25}, {P::EDGE_TIMING, 0, {2}, 25}, {P::EDGE_DEFAULT, 0, {1, 2}, 1}}},
        {"clock net to global sinks", {},
         [](PART_STATE& s) {
             // Global sinks leave the net without default or timing edges, although timing is on.
             // The two registers are still tied to each other by their shared clock, in an edge
             // without a driver.
             const uint32_t d = s.add_node(LCELL);
             for (int i = 0; i < 2; ++i) {
                 const uint32_t r = s.add_node(FF_LAB);
                 s.connect(d, COMBOUT, r, CLK);
                 set_global(s, r, CLK);
             }
         },
         {{P::EDGE_LAB_CLK, -1, {1, 2}, 3}}},
        {"carry-out net", {{"tavro_part_net_wt_dat", "1"}},
         [](PART_STATE& s) {
             // The carry net gives the dedicated edge alone; the LAB DATA weight and the critical
             // connection add nothing for it. The large weight keeps the two LUTs together.
             const uint32_t a = s.add_node(LCELL), b = s.add_node(LCELL);
             s.connect(a, COUT, b, DATAA);
         },
         {{P::EDGE_DEDICATED, 0, {1}, 10000}}},
        {"DSP chain-out", {},
         [](PART_STATE& s) {
             // The chain of two DSP blocks is treated like a carry net: one dedicated edge, and no
             // timing or default edge beside it.
             const uint32_t a = s.add_node(MAC), b = s.add_node(MAC);
             s.connect(a, CHAINOUT, b, CHAIN_IN);
         },
         {{P::EDGE_DEDICATED, 0, {1}, 10000}}},
        {"LAB DATA weight 1", {{"tavro_part_net_wt_dat", "1"}, {"tavro_part_use_timing", "0"}},
         [](PART_STATE& s) {
             // The LAB DATA edge joins the sinks alone, without the driver, and comes in addition
             // to the default edge. The fanout rows above do not set this weight and get no such
             // edge.
             const uint32_t d = s.add_node(FF_LAB);
             for (int i = 0; i < 2; ++i) s.connect(d, Q, s.add_node(LCELL), DATAA);
         },
         {{P::EDGE_DEFAULT, 0, {1, 2}, 1}, {P::EDGE_LAB_DATA, -1, {1, 2}, 1}}},
        {"region inside one part node", {{"tavro_part_net_wt_reg", "1"}},
         [](PART_STATE& s) {
             // Both nodes of the region share a part node, so there is nothing to tie together.
             const uint32_t a = s.add_node(LCELL), b = s.add_node(LCELL);
             add_macro(s, MACROS::TYPE::Default, {a, b});
             s.constrain({a, b}, true);
         },
         {}},
        {"region over three part nodes", {{"tavro_part_net_wt_reg", "1"}},
         [](PART_STATE& s) {
             // The region is given as c, a, b, but its edge lists the nodes by ascending id.
             const uint32_t a = s.add_node(LCELL), b = s.add_node(LCELL), c = s.add_node(LCELL);
             s.constrain({c, a, b}, true);
         },
         {{P::EDGE_REGION, -1, {0, 1, 2}, 1}}},
        {"Clique macro split in three part nodes", {},
         [](PART_STATE& s) {
             // The ids are a = 0, b = 1 and c = 2, at x offsets 2, 0 and 1. The edge follows the
             // offsets: b at 0, c at 1, a at 2, hence 1, 2, 0.
             const uint32_t a = s.add_node(LCELL), b = s.add_node(LCELL), c = s.add_node(LCELL);
             add_macro(s, MACROS::TYPE::Clique, {a, b, c}, {2, 0, 1});
         },
         {{P::EDGE_MACRO, -1, {1, 2, 0}, 5}}},
        {"global-net part node", {{"tavro_part_net_wt_clklog", "1"}, {"tavro_part_use_timing", "0"}},
         [](PART_STATE& s) {
             // ENA is not among the clock ports set in build(), so no LAB CLK edge arises. The
             // weight option gives one two-pin edge for each global sink instead, both from the
             // driver.
             const uint32_t d = s.add_node(LCELL);
             for (int i = 0; i < 2; ++i) {
                 const uint32_t r = s.add_node(FF_LAB);
                 s.connect(d, COMBOUT, r, ENA);
                 set_global(s, r, ENA);
             }
         },
         {{P::EDGE_CLK_LOGIC, 0, {1}, 1}, {P::EDGE_CLK_LOGIC, 0, {2}, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the options of the row before; this also drops debug_msg, which is therefore
        // switched on again.
        cfg_clear_values();
        cfg_set_on("debug_msg");
        PART_STATE s(2, 2);
        c.make(s);
        s.finish();
        const auto part = build(s, c.options);
        EXPECT_EQ(edges_of(*part), c.expected);
    }
}

TEST_F(TavroPartEdges, LogicalRamTies) {
    // The root is shared by the whole process, so the test makes a design for its atoms and resets
    // the root at its end.
    KHD_ROOT::get()->create_design("");
    CDB_ATOM_NETLIST atoms;
    PART_STATE s(2, 2);
    // RAMs are tied when their atom names agree up to the "~": nodes 0 and 2 as "mem", nodes 1 and
    // 5 as "other". Node 3 has no atom and node 4 is a LUTRAM, so neither joins, although node 4
    // is also named "mem".
    const struct {
        PART_FIXTURE_TYPE type;
        const char* atom_name;  // none: no atom
    } nodes[] = {{RAM, "mem~1"}, {RAM, "other~0"}, {RAM, "mem~0"}, {RAM, nullptr}, {LUTRAM, "mem~2"}, {RAM, "other~1"}};
    for (const auto& n : nodes) {
        const uint32_t node = s.add_node(n.type);
        if (!n.atom_name) continue;
        auto* atom = new CDB_ATOM_NODE(n.type == RAM ? CDB_ATOM_TYPE_RAM : CDB_ATOM_TYPE_LUTRAM, node);
        atom->set_instance_name(n.atom_name);
        atoms.add_node(atom);
    }
    // Nodes 0 and 2 share one part node; the tie is made all the same.
    add_macro(s, MACROS::TYPE::Default, {0, 2});
    s.finish();
    cfg_set_value("tavro_part_net_wt_ramlog", "4");
    cfg_set_value("tavro_part_use_timing", "0");
    PART_PROBE part(s.state);
    // The probe has no atoms of its own here; they must be in place before the edges are built, as
    // the RAM names come from them.
    part.m_atoms = &atoms;
    part.build_netlist_nodes(PARTITIONER::PROBLEM());
    part.build_netlist_edges();
    // Node 5 appears as 5 although there are just five part nodes, 0 to 4, because edges hold
    // netlist ids.
    EXPECT_EQ(edges_of(part), (std::vector<EDGE_ROW>{{P::EDGE_RAM_LOGIC, -1, {0, 2}, 4}, {P::EDGE_RAM_LOGIC, -1, {1, 5}, 4}}));
    KHD_ROOT::get()->reset();
}

TEST_F(TavroPartEdges, StatisticsText) {
    PART_STATE s(2, 2);
    PART_PROBE part(s.state);
    // Puts an edge straight into the partitioner, with no netlist behind it. The sinks are all
    // node 0, since the statistics look at their number alone.
    const auto add = [&](int type, int driver, size_t sinks, int64_t weight) {
        auto edge = std::make_unique<P::PART_EDGE>();
        edge->type = type;
        edge->driver = driver;
        edge->sinks.assign(sinks, 0);
        edge->weight = weight;
        part.m_edges.push_back(std::move(edge));
    };
    // The pins are the sinks plus the driver if there is one: this edge has 1 + 1 = 2, and the
    // next has 2 sinks and no driver, also 2. The next one is also the default edge without a
    // driver reported in the last line of the text.
    add(P::EDGE_DEFAULT, 0, 1, 1);
    add(P::EDGE_DEFAULT, -1, 2, 1);
    add(P::EDGE_LAB_CLK, -1, 3, 3);
    // Nine sinks and a driver make 10 pins, the lower bound of the first wide range. The edges
    // below hit the lower bounds 100, 1000 and 5000 in the same way, without a driver; the last
    // range is open and prints -1 as its end.
    add(P::EDGE_TIMING, 0, 9, 25);
    add(P::EDGE_REGION, -1, 100, 1);
    add(P::EDGE_RAM_LOGIC, -1, 1000, 1);
    add(P::EDGE_MACRO, -1, 5000, 5);
    const size_t mark = debug_text().size();
    part.print_netlist_edges_stats({});
    EXPECT_EQ(debug_text().substr(mark),
              "Edge types (total #edges: 7) ...\n"
              "    Type:      Default, #edges:        2\n"
              "    Type:    Dedicated, #edges:        0\n"
              "    Type:      LAB CLK, #edges:        1\n"
              "    Type:      LAB CLR, #edges:        0\n"
              "    Type:     LAB DATA, #edges:        0\n"
              "    Type:       LAB EN, #edges:        0\n"
              "    Type:       Timing, #edges:        1\n"
              "    Type:       Region, #edges:        1\n"
              "    Type:    CLK_Logic, #edges:        0\n"
              "    Type:    RAM_Logic, #edges:        1\n"
              "    Type:        Macro, #edges:        1\n"
              "Edge histogram ...\n"
              "   #pins:    2 to    2, #edges:        2\n"
              "   #pins:    3 to    3, #edges:        1\n"
              "   #pins:    4 to    4, #edges:        0\n"
              "   #pins:    5 to    5, #edges:        0\n"
              "   #pins:    6 to    6, #edges:        0\n"
              "   #pins:    7 to    7, #edges:        0\n"
              "   #pins:    8 to    8, #edges:        0\n"
              "   #pins:    9 to    9, #edges:        0\n"
              "   #pins:   10 to   99, #edges:        1\n"
              "   #pins:  100 to  999, #edges:        1\n"
              "   #pins: 1000 to 4999, #edges:        1\n"
              "   #pins: 5000 to   -1, #edges:        1\n"
              "   #default edges without a driver: 1 <=== INVESTIGATE!\n");

    part.m_edges.clear();
    // One sink and no driver make a single pin, which no edge may have. The edge is printed first
    // and the internal error follows, so the text is there even though the call fails.
    add(P::EDGE_DEFAULT, -1, 1, 7);
    const size_t before = debug_text().size();
    EXPECT_INTERNAL_ERROR(part.print_netlist_edges_stats({}), "false");
    EXPECT_EQ(debug_text().substr(before), "Edge 0, type: 0, wt: 7, has #pins = 1 (driver? 0, #sinks: 1)\n");
}

// At debug 5, an output terminal without a kept default edge is listed with its sinks.
TEST_F(TavroPartEdges, TerminalsWithoutADefaultEdgeAtDebug5) {
    PART_STATE s(2, 2);
    const uint32_t d = s.add_node(FF_LAB, "d"), n = s.add_node(LCELL, "n"), m = s.add_node(LCELL, "m");
    s.connect(d, Q, n, DATAA);
    s.connect(n, COMBOUT, m, DATAB);
    // With d and n in one part node, the net from d to n has no default edge and is listed, while
    // the net from n to m crosses part nodes and is not.
    add_macro(s, MACROS::TYPE::Default, {d, n});
    s.finish();
    cfg_set_value("tavro_part_debug", "5");
    cfg_set_value("tavro_part_use_timing", "0");
    PART_PROBE part(s.state);
    part.build_netlist_nodes(PARTITIONER::PROBLEM());
    const size_t mark = debug_text().size();
    part.build_netlist_edges();
    const std::string text = debug_text().substr(mark);
    EXPECT_NE(text.find("Could not find edge with fanout: 1\n   Driver: d (Q)\n       Sink: n (DATAA)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Driver: n (COMBOUT)"), std::string::npos) << text;
    // The kept edge runs from node 1 to node 2, n to m by their netlist ids.
    EXPECT_EQ(edges_of(part), (std::vector<EDGE_ROW>{{P::EDGE_DEFAULT, 1, {2}, 1}}));
}

// A node that drives itself is reached from no node without ordinary inputs.
TEST_F(TavroPartEdges, ForestDiagnosticEndsTheProcess) {
    PART_STATE s(2, 2);
    // The walk starts at root, which has no inputs, and reaches a. The node loop has just its own
    // output as input, so it is neither a start nor reachable: 1 of 3 nodes.
    const uint32_t root = s.add_node(FF_LAB, "root"), a = s.add_node(LCELL, "a"), loop = s.add_node(LCELL, "loop");
    s.connect(root, Q, a, DATAA);
    s.connect(loop, COMBOUT, loop, DATAA);
    s.finish();
    cfg_set_value("tavro_part_use_timing", "0");
    PART_PROBE part(s.state);
    part.build_netlist_nodes(PARTITIONER::PROBLEM());
    // The statement runs in a child process and the pattern is matched against its standard error.
    // The listener copies the debug lines there, and as it is set inside the child, the test
    // process keeps its own.
    EXPECT_EXIT(
        {
            msg_set_debug_listener([](const MSG_DEBUG_LINE& line) { std::fprintf(stderr, "%s\n", line.text.c_str()); });
            part.build_netlist_edges_forests();
        },
        ::testing::ExitedWithCode(1), "   Cell: loop\nForest/tree analysis:  1 unreachable nodes \\(3 total FIT nodes\\)");
}

// The gathered state of the built-in design on the family with carry chains and a LUTRAM.
TEST_F(TavroPartEdges, GatheredBuiltinDesign) {
    // The current device is process-wide and must be set before the grid is taken from it; it is
    // unset again at the end, after the cleanup of the partitioner.
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_OBDANA)));
    const DYGR_PLACE_INFO* grid = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
    const std::unique_ptr<PROJECT_DESIGN> design = project_build_builtin_design(DEV_FAMILY_OBDANA);
    FIT::STATE state = FIT::KI::gather_state(*design->netlist, grid);
    PART_PROBE part(state);
    // Unlike the small states, no clock ports are set by hand here; the ports used below are those
    // the partitioner holds after this call and the edge build.
    const std::unique_ptr<PARTITIONER::PROBLEM> problem = part.build_problem_initial({});
    ASSERT_NE(problem, nullptr);
    part.build_netlist_nodes(*problem);
    part.build_netlist_edges();

    const FIT::NETLIST& netlist = state.netlist;
    // The drivers are collected from the netlist itself, so the edges are checked against
    // something the partitioner did not compute.
    std::set<uint32_t> clock_drivers, carry_drivers;
    for (FIT::NODE_ID node : netlist.nodes)
        for (const FIT::OPORT& port : netlist.graph.node_data[node.value].oports) {
            // The map gives a half-open range of positions in the node's fanout list; a terminal
            // without an entry has no sinks and is skipped.
            const auto range = netlist.graph.oterm_fanout.find(FIT::OTERM{node, port});
            if (range == netlist.graph.oterm_fanout.end()) continue;
            if (port.port_type == FIT::carry_out_type(state.symbol_table)) carry_drivers.insert(node.value);
            for (uint32_t i = range->value.first; i < range->value.second; ++i) {
                const FIT::ITERM& sink = netlist.graph.node_data[node.value].fanout[i];
                if (part.m_lab_clock_ports.contains(sink.port.port_type.value) && tavro_part_is_global(netlist, sink))
                    clock_drivers.insert(node.value);
            }
        }
    // Without any global clock or carry net in the design, the checks below would pass without
    // testing anything.
    ASSERT_FALSE(clock_drivers.empty());
    ASSERT_FALSE(carry_drivers.empty());
    int lab_clock_edges = 0;
    for (const auto& edge : part.m_edges) {
        EXPECT_GE(edge->num_pins(), 2);
        if (edge->type == P::EDGE_DEDICATED) {
            // A carry net between two part nodes would give a dedicated edge, as in the carry-out
            // row above. None here means that no carry connection was split between part nodes.
            EXPECT_FALSE(carry_drivers.contains(uint32_t(edge->driver)));
        }
        if (edge->type == P::EDGE_LAB_CLK) ++lab_clock_edges;
        // Other types may join global sinks, as LAB CLK edges do, or have no driver, so the next
        // check covers just default and timing edges.
        if (edge->type != P::EDGE_DEFAULT && edge->type != P::EDGE_TIMING) continue;
        for (uint32_t sink : edge->sinks)
            for (const auto& [port, driver] : netlist.graph.node_data[sink].fanin) {
                // A sink can have inputs from other drivers, some of them global; just those fed
                // by the edge's own driver matter here.
                if (driver.node.value != uint32_t(edge->driver)) continue;
                EXPECT_FALSE(tavro_part_is_global(netlist, {FIT::NODE_ID(sink), port})) << sink;
            }
    }
    EXPECT_GE(lab_clock_edges, 1);

    // The helper and the netlist it creates come back as plain pointers and are owned here. The
    // netlist has to exist before the constraints, which are built on it.
    const std::unique_ptr<PARTITIONER::NBUILDER> helper(part.build_netlist_helper(true));
    const std::unique_ptr<PARTITIONER::NETLIST> nl = helper->create_netlist(true);
    ASSERT_NE(nl, nullptr);
    ASSERT_TRUE(part.build_constraints(*nl, *problem));
    // The index of the LAB dimension, by which the capacities of the problem's parts are looked up
    // below.
    const int lab = part.m_node_type_map.at({0xffff, -1, P::DETAIL_LAB_TYPE});
    const FIT::TYPE_ID lcell = tavro_part_node_type(state.symbol_table, "LCELL_COMB");
    const FIT::TYPE_ID ff = tavro_part_node_type(state.symbol_table, "FF:LAB");
    for (int y = 0; y < state.device.ny; ++y)
        for (int x = 0; x < state.device.nx; ++x) {
            // A tile counts as a LAB when it offers LUTs or registers. Its part must then have LAB
            // capacity 1, and the part of any other tile 0.
            const bool lab_tile = FIT::resource_count(state.device, lcell, x, y) > 0 ||
                                  FIT::resource_count(state.device, ff, x, y) > 0;
            // The map is laid out row by row: with nx = 10, tile (3, 2) is at 3 + 2 * 10 = 23.
            const int32_t id = part.m_fitdev_to_part_map[size_t(x + y * state.device.nx)];
            EXPECT_EQ(problem->get_part_const(id).get_cap(lab), lab_tile ? 1 : 0) << x << "," << y;
        }
    part.cleanup();
    DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace
