// Part nodes: macros by type and z-mode, split carry chains, ALE counts and their limit, DSP
// chain chunks, global nets, single nodes and which of them count as movable.
#include "ccl/ccl_cfg_ini.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

namespace {

using MACROS = FIT::MACROS;
using KIND = TAVRO_PART::PART_NODE_KIND;

struct TavroPartNodes : PART_TEST {
    PART_STATE s{4, 4};
    PARTITIONER::PROBLEM problem;
    std::unique_ptr<PART_PROBE> part;

    // A macro of new nodes at the offsets.
    std::vector<uint32_t> add_macro(MACROS::TYPE type, MACROS::ZMODE zmode, std::vector<FIT::LOC_BASE<short>> offsets,
                                    PART_FIXTURE_TYPE node_type = LCELL) {
        MACROS::MACRO_DATA macro;
        macro.type = type;
        macro.zmode = zmode;
        std::vector<uint32_t> nodes;
        for (size_t i = 0; i < offsets.size(); ++i) nodes.push_back(s.add_node(node_type));
        for (uint32_t node : nodes) macro.nodes.emplace_back(node);
        // Offsets are moved only now because their number decides how many nodes are added above.
        // Node i of the macro sits at offset i.
        macro.offsets = std::move(offsets);
        s.state.macros.macros.push_back(macro);
        return nodes;
    }
    // A fresh probe is made on each call, so a test can change options or state and build again.
    // The result is the count of movable part nodes, which can be smaller than m_nodes.size().
    int build() {
        part = std::make_unique<PART_PROBE>(s.state);
        return part->build_netlist_nodes(problem);
    }
    std::vector<std::vector<uint32_t>> members() const {
        std::vector<std::vector<uint32_t>> all;
        for (const auto& node : part->m_nodes) all.push_back(node->nodes);
        return all;
    }
};

TEST_F(TavroPartNodes, MacroKindsAndAleCounts) {
    using T = MACROS::TYPE;
    using Z = MACROS::ZMODE;
    // The expected ALE counts follow the distinct z values modulo 6: 0 and 7 leave 0 and 1, so two
    // ALEs, while 1 and 7 both leave 1, so one.
    const std::vector<FIT::LOC_BASE<short>> two_slots{{0, 0, 0}, {0, 0, 7}}, same_slot{{0, 0, 1}, {0, 0, 7}},
        unslotted{{0, 0, -1}, {0, 0, -1}};
    // When ALEs are observed, an ALM macro counts as one ALE even if its z values are -1 or
    // ignored, whereas such cliques count none. With ALEs not observed the count is 0 and the kind
    // falls back to PART_NODE_MACRO.
    const struct {
        const char* name;
        T type;
        Z zmode;
        std::vector<FIT::LOC_BASE<short>> offsets;
        bool observe_ales, trp_as_ale;
        KIND kind;
        int num_ales;
    } cases[] = {
        {"default", T::Default, Z::Delta, two_slots, true, false, KIND::PART_NODE_NORMAL, 2},
        {"large RAM", T::Large_RAM, Z::Delta, unslotted, true, false, KIND::PART_NODE_NORMAL, 0},
        {"LUTRAM", T::LUTRAM, Z::Physical, same_slot, true, false, KIND::PART_NODE_FULL_LAB, 1},
        {"TRP", T::TRP, Z::Delta, two_slots, true, false, KIND::PART_NODE_MACRO, 2},
        {"TRP as ALEs", T::TRP, Z::Delta, two_slots, true, true, KIND::PART_NODE_ALE_MACRO, 2},
        {"TRP as ALEs, ALEs not observed", T::TRP, Z::Delta, two_slots, false, true, KIND::PART_NODE_MACRO, 0},
        {"ALM", T::ALM, Z::Delta, two_slots, true, false, KIND::PART_NODE_ALE_MACRO, 2},
        {"ALM, all z -1", T::ALM, Z::Delta, unslotted, true, false, KIND::PART_NODE_ALE_MACRO, 1},
        {"ALM, z ignored", T::ALM, Z::Ignored, two_slots, true, false, KIND::PART_NODE_ALE_MACRO, 1},
        {"ALM, ALEs not observed", T::ALM, Z::Delta, two_slots, false, false, KIND::PART_NODE_MACRO, 0},
        {"default, all z -1", T::Default, Z::Delta, unslotted, true, false, KIND::PART_NODE_NORMAL, 0},
        {"clique, physical", T::Clique, Z::Physical, two_slots, true, false, KIND::PART_NODE_FULL_LAB, 2},
        {"clique as ALEs", T::Clique, Z::Delta, same_slot, true, true, KIND::PART_NODE_ALE_MACRO, 1},
        {"clique, z ignored", T::Clique, Z::Ignored, two_slots, true, true, KIND::PART_NODE_ALE_MACRO, 0},
        {"clique, all z -1", T::Clique, Z::Delta, unslotted, true, false, KIND::PART_NODE_MACRO, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // add_macro appends to the state, so each row needs a new one to end up with exactly one
        // part node.
        s = PART_STATE(4, 4);
        // Both options are written for every row, since a value set by an earlier row would
        // otherwise stay in force.
        cfg_set_value("tavro_part_observe_ales", c.observe_ales ? "1" : "0");
        cfg_set_value("tavro_part_treat_trp_as_ale", c.trp_as_ale ? "1" : "0");
        const std::vector<uint32_t> nodes = add_macro(c.type, c.zmode, c.offsets);
        build();
        ASSERT_EQ(part->m_nodes.size(), 1u);
        EXPECT_EQ(part->m_nodes[0]->kind, c.kind);
        EXPECT_EQ(part->m_nodes[0]->num_ales, c.num_ales);
        EXPECT_EQ(part->m_nodes[0]->nodes, nodes);
    }
}

TEST_F(TavroPartNodes, CarryChainsSplitByLocationUnlessMerged) {
    const std::vector<uint32_t> chain =
        add_macro(MACROS::TYPE::Clique, MACROS::ZMODE::Delta, {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {0, 0, 3}});
    build();
    EXPECT_EQ(members(), (std::vector<std::vector<uint32_t>>{{chain[0], chain[3]}, {chain[1]}, {chain[2]}}));
    // The same macro is built again, and merging keeps all four nodes together in chain order
    // despite their different locations.
    cfg_set_value("tavro_part_merge_carry_chains", "1");
    build();
    EXPECT_EQ(members(), (std::vector<std::vector<uint32_t>>{chain}));
}

TEST_F(TavroPartNodes, AleCountAboveALabStops) {
    cfg_set_value("tavro_part_num_ale_per_lab", "1");
    // z 0 and 1 fall into two ALEs, one more than the limit set above.
    add_macro(MACROS::TYPE::ALM, MACROS::ZMODE::Delta, {{0, 0, 0}, {0, 0, 1}});
    const size_t mark = debug_text().size();
    EXPECT_INTERNAL_ERROR(build(), "false");
    EXPECT_NE(debug_text().find("2 ALEs calculated (versus max: 1)", mark), std::string::npos);
}

TEST_F(TavroPartNodes, ZeroSlotsPerAleKeepTheDefaults) {
    // A zero here is not taken as a slot count, so the default ALE size still applies.
    cfg_set_value("tavro_part_num_ff_per_ale", "0");
    cfg_set_value("tavro_part_num_lut_per_ale", "0");
    add_macro(MACROS::TYPE::ALM, MACROS::ZMODE::Delta, {{0, 0, 0}, {0, 0, 6}});
    build();
    EXPECT_EQ(part->m_nodes[0]->num_ales, 1);  // z 0 and 6 share a slot of a 6-slot ALE
}

// A chain of MACs linked output CHAINOUT to input CHAIN_IN, chunked by the larger of the MAC and
// FP_MAC capacities of one part.
TEST_F(TavroPartNodes, DspChainsInChunks) {
    // The chunk size is the larger capacity, not the sum: 2 and 3 cut six MACs into 3 + 3, and 3
    // and 0 cut seven into 3 + 3 + 1, the last chunk taking what is left.
    const struct {
        int length, mac_cap, fp_mac_cap;
        std::vector<size_t> chunk_sizes;
    } cases[] = {
        {6, 2, 3, {3, 3}},
        {7, 3, 0, {3, 3, 1}},
        {3, 1, 1, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        s = PART_STATE(4, 4);
        std::vector<uint32_t> chain;
        for (int i = 0; i < c.length; ++i) chain.push_back(s.add_node(MAC));
        for (int i = 0; i + 1 < c.length; ++i) s.connect(chain[size_t(i)], CHAINOUT, chain[size_t(i) + 1], CHAIN_IN);
        s.finish();
        // build() is not used because it would make a new probe and lose the capacities, which
        // have to be set between construction and the building of the nodes.
        part = std::make_unique<PART_PROBE>(s.state);
        part->m_part_capacity = {{{MAC, -1, TAVRO_PART::DETAIL_FIT_TYPE}, c.mac_cap},
                                 {{FP_MAC, -1, TAVRO_PART::DETAIL_FIT_TYPE}, c.fp_mac_cap}};
        EXPECT_TRUE(part->is_dsp_head(chain[0]));
        // The second MAC is driven through CHAIN_IN, so it continues a chain and cannot start one.
        EXPECT_FALSE(part->is_dsp_head(chain[1]));
        part->build_netlist_nodes(problem);
        std::vector<size_t> sizes;
        std::vector<uint32_t> in_order;
        for (const auto& node : part->m_nodes) {
            sizes.push_back(node->nodes.size());
            in_order.insert(in_order.end(), node->nodes.begin(), node->nodes.end());
        }
        EXPECT_EQ(sizes, c.chunk_sizes);
        // Joined in order, the chunks must give back the whole chain, so no MAC is lost, repeated
        // or moved.
        EXPECT_EQ(in_order, chain);
    }
}

TEST_F(TavroPartNodes, GlobalNetSinksKeepTheirOwnPartNodes) {
    const uint32_t clock = s.add_node(LCELL), reg = s.add_node(FF_LAB), other = s.add_node(FF_LAB);
    s.connect(clock, COMBOUT, reg, CLK);
    s.connect(clock, COMBOUT, other, CLK);
    // This data input is not entered in global_edges, so only the two CLK inputs make up the
    // global net.
    s.connect(clock, COMBOUT, other, DATAA);
    s.finish();
    for (uint32_t sink : {reg, other})
        s.state.netlist.global_edges.insert(FIT::ITERM{FIT::NODE_ID(sink), FIT::IPORT{FIT::IPORT_TYPE_ID(CLK), 0}},
                                            FIT::GLOBAL_EDGE_STATE::On);
    EXPECT_EQ(build(), 3);  // no virtual nodes without a clock-logic weight
    EXPECT_EQ(part->m_nodes.size(), 3u);

    cfg_set_value("tavro_part_net_wt_clklog", "1");
    // The count stays at 3 although there are now four part nodes, because the net's virtual node
    // is not movable.
    EXPECT_EQ(build(), 3);
    EXPECT_EQ(members(), (std::vector<std::vector<uint32_t>>{{reg, other}, {clock}, {reg}, {other}}));
    EXPECT_EQ(part->m_nodes[0]->kind, KIND::PART_NODE_GLOBAL_NET);
    // Each FIT node maps to its own part node, never to the virtual one at index 0, even though
    // reg and other are listed in both.
    EXPECT_EQ(part->m_node_map, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(TavroPartNodes, FixedSingleNodesDoNotCount) {
    const uint32_t a = s.add_node(LCELL), b = s.add_node(LCELL), c = s.add_node(LCELL);
    s.constrain({a}, false, 1, 2, -1);      // locked point on the chip
    s.constrain({b}, false, 3, 3, 0);       // locked location on the chip
    // Column 9 is outside the 4 by 4 device, so this lock fixes nothing and c remains the one
    // movable node.
    const int32_t off_chip = s.constrain({c}, false, 9, 0, -1);
    EXPECT_EQ(build(), 1);
    int x, y;
    EXPECT_TRUE(part->is_fixed(b, x, y));
    EXPECT_EQ(std::pair(x, y), std::pair(3, 3));
    EXPECT_FALSE(part->is_fixed(c, x, y));
    // The three constraints were added one after another, so two back is the one made for a,
    // locked on the chip. Now c is fixed as well and the count drops to 0, while all three part
    // nodes are still built.
    s.state.constraints.node_to_constraint[c] = FIT::CONSTRAINT_ID(off_chip - 2);
    EXPECT_EQ(build(), 0);
    EXPECT_EQ(part->m_nodes.size(), 3u);
}

TEST_F(TavroPartNodes, AdderAndCarryHead) {
    const uint32_t head = s.add_node(LCELL), next = s.add_node(LCELL), module = s.add_node(LOGIC_MODULE),
                   plain = s.add_node(LCELL), reg = s.add_node(FF_LAB);
    // An LCELL on either end of a carry link is an adder, but only one without a carry input is a
    // head. The LOGIC_MODULE driving COUT is a head without being an adder, and the FF_LAB doing
    // the same is neither.
    s.connect(head, COUT, next, CIN);
    s.connect(module, COUT, plain, DATAA);
    s.connect(reg, COUT, plain, DATAB);
    s.finish();
    part = std::make_unique<PART_PROBE>(s.state);
    const struct {
        uint32_t node;
        bool adder, carry_head;
    } cases[] = {{head, true, true}, {next, true, false}, {module, false, true}, {plain, false, false},
                 {reg, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(part->is_adder(c.node), c.adder) << c.node;
        EXPECT_EQ(part->is_carry_head(c.node), c.carry_head) << c.node;
    }
}

TEST_F(TavroPartNodes, PushKindsAndMapRange) {
    part = std::make_unique<PART_PROBE>(s.state);
    std::vector<uint32_t> gathered;
    // An empty list makes no part node and gives null instead of stopping.
    EXPECT_EQ(part->build_netlist_nodes_push(gathered, KIND::PART_NODE_NORMAL), nullptr);
    gathered = {0};
    EXPECT_INTERNAL_ERROR(part->build_netlist_nodes_push(gathered, 5), "false");
    // The state has no nodes, so the node map is empty and even index 0 is out of range.
    EXPECT_INTERNAL_ERROR(part->build_netlist_nodes_push(gathered, KIND::PART_NODE_NORMAL),
                          "cur_fnd_idx >= 0 && cur_fnd_idx < (int) m_node_map.size()");
}

}  // namespace
