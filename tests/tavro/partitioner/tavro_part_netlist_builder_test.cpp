// The part nodes and edges as the partitioner's builder receives them: edge flags and weights,
// driver first, connections per part node, demand with and without the rebuild, the clock
// dimension of global nets.
#include "ccl/ccl_cfg_ini.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

namespace {

using P = TAVRO_PART;
using NETLIST = PARTITIONER::NETLIST;

// Nodes a (0) and b (1) alone and c (2) with d (3) in one part node.
struct TavroPartNetlistBuilder : PART_TEST {
    // The probe is built on s.state, so s is declared first and is destroyed after it.
    PART_STATE s{2, 2};
    std::unique_ptr<PART_PROBE> part;

    // Nodes come before the macro that refers to them by id, and the macro needs as many offsets
    // as nodes. Building the probe is left to make_part, so a test can set options first.
    TavroPartNetlistBuilder() {
        for (int i = 0; i < 4; ++i) s.add_node(LCELL);
        FIT::MACROS::MACRO_DATA macro;
        macro.nodes = {FIT::NODE_ID(2), FIT::NODE_ID(3)};
        macro.offsets.resize(2);
        s.state.macros.macros.push_back(macro);
        s.finish();
        cfg_set_value("tavro_part_use_timing", "0");
    }
    // Only the part nodes are built here. The tests put their own edges into m_edges, so the
    // helper sees exactly those.
    void make_part() {
        part = std::make_unique<PART_PROBE>(s.state);
        part->build_netlist_nodes(PARTITIONER::PROBLEM());
    }
    // Sinks are FIT nodes. The driver is one too, except on a clock-logic edge, where it is a
    // part-node index; -1 means no driver.
    void add_edge(int type, int driver, std::vector<uint32_t> sinks, int64_t weight) {
        auto edge = std::make_unique<P::PART_EDGE>();
        edge->type = type;
        edge->driver = driver;
        edge->sinks = std::move(sinks);
        edge->weight = weight;
        part->m_edges.push_back(std::move(edge));
    }
    // The pins of an edge are the half-open range from get_first to get_end, and the values
    // returned are part nodes, not FIT nodes.
    std::vector<int32_t> pins(const NETLIST& netlist, int32_t edge) const {
        std::vector<int32_t> nodes;
        for (int32_t pin = netlist.get_edge(edge).get_first(); pin < netlist.get_edge(edge).get_end(); ++pin)
            nodes.push_back(netlist.get_edge_pin(pin));
        return nodes;
    }
};

// Part nodes: 0 = {c, d} (the macro), 1 = {a}, 2 = {b}.
TEST_F(TavroPartNetlistBuilder, EdgeFlagsWeightsAndPins) {
    make_part();
    const struct {
        int type;
        bool flag0, flag1, flag2;
    } flags[] = {
        {P::EDGE_DEFAULT, true, true, true},     {P::EDGE_DEDICATED, false, true, true},
        {P::EDGE_LAB_CLK, false, false, false},  {P::EDGE_LAB_CLR, false, false, false},
        {P::EDGE_LAB_DATA, false, false, false}, {P::EDGE_LAB_EN, false, false, false},
        {P::EDGE_TIMING, false, true, false},    {P::EDGE_REGION, false, false, false},
        {P::EDGE_CLK_LOGIC, false, false, false}, {P::EDGE_RAM_LOGIC, false, false, false},
        {P::EDGE_MACRO, false, false, false},
    };
    // Edges keep the order they were added in, so row i of the table is edge i of the netlist.
    // Sink 0 is FIT node a, which is part node 1.
    for (const auto& f : flags) add_edge(f.type, f.type == P::EDGE_CLK_LOGIC ? 2 : 1, {0}, 7);
    // Bit 59 of the weight does not reach the netlist: 2^59 + 5 is read back as 5 from edge 11
    // below.
    add_edge(P::EDGE_DEFAULT, 1, {0}, (int64_t{1} << 59) + 5);
    // Without a driver the pins are just the sinks in the order given: FIT nodes 2, 1, 0 become
    // part nodes 0, 2, 1.
    add_edge(P::EDGE_REGION, -1, {2, 1, 0}, 1);
    const std::unique_ptr<PARTITIONER::NBUILDER> helper(part->build_netlist_helper(true));
    const std::unique_ptr<NETLIST> netlist = helper->create_netlist(true);
    ASSERT_NE(netlist, nullptr);
    ASSERT_EQ(netlist->get_num_edges(), 13);
    for (size_t i = 0; i < std::size(flags); ++i) {
        SCOPED_TRACE(P::edge_type_name(flags[i].type));
        const uint32_t word = netlist->get_edge(int32_t(i)).get_flags();
        EXPECT_EQ((word & NETLIST::EDGE_FLAG_0) != 0, flags[i].flag0);
        EXPECT_EQ((word & NETLIST::EDGE_FLAG_1) != 0, flags[i].flag1);
        EXPECT_EQ((word & NETLIST::EDGE_FLAG_2) != 0, flags[i].flag2);
        EXPECT_EQ(netlist->get_edge(int32_t(i)).get_weight(), 7);
        // The driver first: FIT node 1 is part node 2; a clock-logic driver is a part-node index.
        EXPECT_EQ(pins(*netlist, int32_t(i)), (std::vector<int32_t>{2, 1}));
    }
    EXPECT_EQ(netlist->get_edge(11).get_weight(), 5);
    EXPECT_EQ(pins(*netlist, 12), (std::vector<int32_t>{0, 2, 1}));
}

TEST_F(TavroPartNetlistBuilder, TwoSinksInOnePartNodeGiveOneConnection) {
    cfg_set_value("tavro_part_debug", "4");
    make_part();
    add_edge(P::EDGE_DEFAULT, 0, {2, 3}, 1);
    // Debug text accumulates, so the search starts at this mark and cannot match output from
    // before the helper was built.
    const size_t mark = debug_text().size();
    const std::unique_ptr<PARTITIONER::NBUILDER> helper(part->build_netlist_helper(true));
    // Sinks c and d both map to part node 0, so the three pins of the net shrink to the driver's
    // part node and one sink.
    EXPECT_EQ(helper->get_edge(0)->get_num_conns(), 2);
    EXPECT_NE(debug_text().find("Info: had net with 3 pins, but Part net has: 2 pins", mark), std::string::npos);
}

TEST_F(TavroPartNetlistBuilder, WithoutRebuildNoDemandAndTheDimensionsStay) {
    make_part();
    add_edge(P::EDGE_DEFAULT, 0, {1}, 1);
    // No node here is of type LUTRAM, so this entry can survive only if the dimension map is left
    // alone.
    const P::NODE_TYPE_MAP marker{{{LUTRAM, 4, P::DETAIL_FIT_TYPE}, 0}};
    part->m_node_type_map = marker;
    const std::unique_ptr<PARTITIONER::NBUILDER> helper(part->build_netlist_helper(false));
    EXPECT_EQ(part->m_node_type_map, marker);
    for (int32_t i = 0; i < helper->get_num_nodes(); ++i) EXPECT_FALSE(helper->get_node(i)->has_occ()) << i;
    // Edges are still built without the rebuild: one driver and one sink.
    EXPECT_EQ(helper->get_edge(0)->get_num_conns(), 2);
}

TEST_F(TavroPartNetlistBuilder, GlobalNetsGetTheClockDimension) {
    make_part();
    std::unique_ptr<PARTITIONER::NBUILDER> helper(part->build_netlist_helper(true));
    EXPECT_FALSE(part->m_node_type_map.contains({0xffff, -1, P::DETAIL_CLK_TYPE}));

    // A global net of a's output to b and c.
    s = PART_STATE(2, 2);
    // The state was replaced whole, so the constructor's nodes and macro are gone, ids start again
    // at 0, and part has to be made anew before it is used.
    const uint32_t a = s.add_node(LCELL);
    for (int i = 0; i < 2; ++i) {
        const uint32_t r = s.add_node(FF_LAB);
        s.connect(a, COMBOUT, r, CLK);
        s.state.netlist.global_edges.insert(FIT::ITERM{FIT::NODE_ID(r), FIT::IPORT{FIT::IPORT_TYPE_ID(CLK), 0}},
                                            FIT::GLOBAL_EDGE_STATE::On);
    }
    s.finish();
    // The net gets a part node of its own only with a clock-logic weight. That node comes first,
    // which is why index 0 is checked below.
    cfg_set_value("tavro_part_net_wt_clklog", "1");
    cfg_set_value("tavro_part_target_util_default", "0.5");
    make_part();
    ASSERT_EQ(part->m_nodes[0]->kind, P::PART_NODE_GLOBAL_NET);
    helper.reset(part->build_netlist_helper(true));
    // The value stored in the map is the dimension's position in the demand vectors, so the net
    // should need one unit there and nothing in the other dimensions.
    const int clock = part->m_node_type_map.at({0xffff, -1, P::DETAIL_CLK_TYPE});
    std::vector<int64_t> demand(part->m_node_type_map.size(), 0);
    demand[size_t(clock)] = 1;
    EXPECT_EQ(helper->get_node(0)->get_occ(), demand);
    EXPECT_EQ(part->m_nodes[0]->util, std::vector<double>(part->m_node_type_map.size(), 0.5));
    EXPECT_EQ(helper->get_node(1)->get_occ()[size_t(clock)], 0);
}

TEST_F(TavroPartNetlistBuilder, InternalErrors) {
    make_part();
    // There are only four FIT nodes, so sink 7 leads to no part node.
    add_edge(P::EDGE_DEFAULT, 0, {7}, 1);
    EXPECT_INTERNAL_ERROR(part->build_netlist_helper(false), "vnd_idx >= 0 && vnd_idx < helper->get_num_nodes()");
    // The bad edge has to go first, or the next call would stop on it again instead of on the
    // unset type.
    part->m_edges.clear();
    add_edge(P::EDGE_UNSET, 0, {1}, 1);
    EXPECT_INTERNAL_ERROR(part->build_netlist_helper(false), "false");
    part->m_edges.clear();
    // FIT node d belongs to part node 0 together with c. Pointing its map entry at 1 makes the map
    // disagree with the member lists, which the helper checks.
    part->m_node_map[3] = 1;
    EXPECT_INTERNAL_ERROR(part->build_netlist_helper(false), "m_node_map[ cur_fnd_idx ] == cur_vnd->get_id()");
}

}  // namespace
