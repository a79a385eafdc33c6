// Resource dimensions and the demand of part nodes: the dimension order, region dimensions, the
// non-zero filter, full-LAB and ALE macros, and the extra demand of LUT and register clusters.
#include "ccl/ccl_cfg_ini.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

namespace {

using MACROS = FIT::MACROS;
using DETAILS = TAVRO_PART::NODE_TYPE_DETAILS;
constexpr int FIT_TYPE = TAVRO_PART::DETAIL_FIT_TYPE;

// Tests first fill s, then call demands(), which builds the part that util_of() reads.
struct TavroPartDemand : PART_TEST {
    PART_STATE s{2, 2};
    std::unique_ptr<PART_PROBE> part;

    // Adds new nodes of the types as one macro, at the same x and y with z offsets 0, 1, 2 and so
    // on. Returns the id of the first node, so the list must not be empty.
    uint32_t add_macro(MACROS::TYPE type, std::initializer_list<PART_FIXTURE_TYPE> types) {
        MACROS::MACRO_DATA macro;
        macro.type = type;
        macro.zmode = MACROS::ZMODE::Delta;
        short z = 0;
        for (PART_FIXTURE_TYPE t : types) {
            macro.nodes.emplace_back(s.add_node(t));
            macro.offsets.push_back({0, 0, z++});
        }
        s.state.macros.macros.push_back(macro);
        return macro.nodes.front().value;
    }
    // Builds the part nodes and their demand; the demand of each part node by dimension key.
    std::vector<std::map<DETAILS, int64_t, TAVRO_PART::SORT_NODE_TYPE_DETAILS>> demands() {
        // Each call makes a new probe, so options and nodes must be set before it, and util_of()
        // then refers to the latest one.
        part = std::make_unique<PART_PROBE>(s.state);
        part->build_netlist_nodes(PARTITIONER::PROBLEM());
        // The map gives every dimension its index, so it must be complete before the demand
        // vectors are sized by it.
        part->rebuild_node_type_map();
        PARTITIONER::NBUILDER builder;
        builder.alloc(0, int32_t(part->m_nodes.size()));
        std::vector<std::map<DETAILS, int64_t, TAVRO_PART::SORT_NODE_TYPE_DETAILS>> result;
        for (const auto& node : part->m_nodes) {
            std::vector<int64_t> demand(part->m_node_type_map.size(), 0);
            part->compute_demand(builder.get_node(node->id), demand, *node);
            // The demand is delivered twice, in the vector and as the occupancy of the builder's
            // node; both must agree.
            EXPECT_EQ(builder.get_node(node->id)->get_occ(), demand);
            auto& by_key = result.emplace_back();
            // Zero demands are left out, so the expected maps list just the dimensions that count,
            // and at() on one without demand throws.
            for (const auto& [key, k] : part->m_node_type_map)
                if (demand[size_t(k)] != 0) by_key[key] = demand[size_t(k)];
        }
        return result;
    }
    double util_of(size_t part_node, const DETAILS& key) const {
        return part->m_nodes[part_node]->util[size_t(part->m_node_type_map.at(key))];
    }
};

TEST_F(TavroPartDemand, DimensionOrder) {
    const std::vector<DETAILS> sorted{{5, 3, FIT_TYPE}, {5, -1, FIT_TYPE}, {2, 7, FIT_TYPE},
                                      {0xffff, -1, TAVRO_PART::DETAIL_CLK_TYPE},
                                      {0xffff, -1, TAVRO_PART::DETAIL_LAB_TYPE},
                                      {0xffff, -1, TAVRO_PART::DETAIL_ALE_TYPE}};
    TAVRO_PART::NODE_TYPE_MAP map;
    // Inserting in reverse makes the result depend on the comparator alone: type 5 before type 2,
    // region 3 before the plain -1 of the same type, then the clock, LAB and ALE dimensions,
    // although their 0xffff is the largest type number.
    for (auto key = sorted.rbegin(); key != sorted.rend(); ++key) map.emplace(*key, 0);
    std::vector<DETAILS> order;
    for (const auto& [key, k] : map) order.push_back(key);
    EXPECT_EQ(order, sorted);
}

TEST_F(TavroPartDemand, RegionNodesCountInTheirRegionAndThePlainDimension) {
    const uint32_t reg = s.add_node(FF_LAB);
    const int32_t region = s.constrain({reg}, true);
    const auto all = demands();
    ASSERT_EQ(all.size(), 1u);
    // The one register is counted twice on purpose, once in its region's dimension and once in the
    // plain one with region -1.
    EXPECT_EQ(all[0], (std::map<DETAILS, int64_t, TAVRO_PART::SORT_NODE_TYPE_DETAILS>{
                          {{FF_LAB, region, FIT_TYPE}, 1}, {{FF_LAB, -1, FIT_TYPE}, 1}}));
    EXPECT_EQ(util_of(0, {FF_LAB, region, FIT_TYPE}), 0.94);
}

TEST_F(TavroPartDemand, FilteredTypesCountNowhereButMacrosKeepTheirLabOrAle) {
    add_macro(MACROS::TYPE::LUTRAM, {LOGIC_MODULE});
    cfg_set_value("tavro_part_treat_trp_as_ale", "1");
    add_macro(MACROS::TYPE::TRP, {FF_ZIPI});
    const auto all = demands();
    // Neither LOGIC_MODULE nor FF_ZIPI gets a dimension of its own; the LUTRAM macro brings in the
    // LAB dimension and the TRP macro, through the option, the ALE dimension.
    EXPECT_EQ(part->m_node_type_map,
              (TAVRO_PART::NODE_TYPE_MAP{{{0xffff, -1, TAVRO_PART::DETAIL_LAB_TYPE}, 0},
                                         {{0xffff, -1, TAVRO_PART::DETAIL_ALE_TYPE}, 1}}));
    EXPECT_EQ(all[1].at({0xffff, -1, TAVRO_PART::DETAIL_ALE_TYPE}), 1);
}

TEST_F(TavroPartDemand, FullLabAndAleMacros) {
    s.fill_cells({LCELL, LCELL, FF_LAB, FF_LAB, FF_LAB});
    // This value comes back as the ALE demand of the LUTRAM macro: one LAB is 10 ALEs.
    cfg_set_value("tavro_part_num_ale_per_lab", "10");
    add_macro(MACROS::TYPE::LUTRAM, {LUTRAM, FF_LAB});
    add_macro(MACROS::TYPE::ALM, {LCELL, FF_LAB});
    const auto all = demands();
    using MAP = std::map<DETAILS, int64_t, TAVRO_PART::SORT_NODE_TYPE_DETAILS>;
    const DETAILS lab{0xffff, -1, TAVRO_PART::DETAIL_LAB_TYPE}, ale{0xffff, -1, TAVRO_PART::DETAIL_ALE_TYPE};
    // No cell capacities were computed here (no problem was built): the registers keep their count.
    EXPECT_EQ(all[0], (MAP{{{LUTRAM, -1, FIT_TYPE}, 1}, {{FF_LAB, -1, FIT_TYPE}, 1}, {lab, 1}, {ale, 10}}));
    EXPECT_EQ(util_of(0, lab), 1.0);
    // The ALM macro has no LAB entry. Its one LUT and one register are charged as 2 and 4,
    // together with 2 ALEs.
    EXPECT_EQ(all[1], (MAP{{{LCELL, -1, FIT_TYPE}, 2}, {{FF_LAB, -1, FIT_TYPE}, 4}, {ale, 2}}));
    EXPECT_EQ(util_of(1, {LCELL, -1, FIT_TYPE}), 1.0);

    // With the cell capacities of the device's first grid, the LUTRAM macro claims a whole cell.
    cfg_set_value("tavro_part_target_util_ram", "0.5");
    // demands() cannot be used here, as it would make a probe without a problem.
    // build_problem_initial() has to come before the demand, since it supplies the cell
    // capacities.
    part = std::make_unique<PART_PROBE>(s.state);
    part->build_problem_initial({});
    part->build_netlist_nodes(PARTITIONER::PROBLEM());
    part->rebuild_node_type_map();
    PARTITIONER::NBUILDER builder;
    builder.alloc(0, 2);
    std::vector<int64_t> demand(part->m_node_type_map.size(), 0);
    part->compute_demand(builder.get_node(0), demand, *part->m_nodes[0]);
    // The macro holds one register but is charged 3, the number of FF_LAB entries given to
    // fill_cells(), because nothing else may use the cell.
    EXPECT_EQ(demand[size_t(part->m_node_type_map.at({FF_LAB, -1, FIT_TYPE}))], 3);
    EXPECT_EQ(util_of(0, {LUTRAM, -1, FIT_TYPE}), 0.5);
    EXPECT_EQ(util_of(0, lab), 0.5);
}

// Each row: the part node's members (LUTs with their input counts, registers, a RAM), and the
// extra register and LUT demand it gets.
TEST_F(TavroPartDemand, BloatOfLutAndRegisterClusters) {
    struct MEMBER {
        PART_FIXTURE_TYPE type;
        int inputs;
        bool carry;
    };
    // The extra demand grows with the input count: 3, 5 and 6 inputs give 1, 2 and 4 registers.
    // The adder has 5 data inputs plus the carry, so it reaches the 4 of a 6-input LUT but adds no
    // LUT. The mixed cluster gets the same as its 6-input LUT alone. A RAM in the cluster, or
    // method 0, leaves the vector empty.
    const struct {
        const char* name;
        std::vector<MEMBER> members;
        int method;
        int64_t ff_bloat, lut_bloat;
        bool empty;
    } cases[] = {
        {"3-input LUT", {{LCELL, 3, false}}, 1, 1, 0, false},
        {"5-input LUT", {{LCELL, 5, false}}, 1, 2, 1, false},
        {"6-input LUT", {{LCELL, 6, false}}, 1, 4, 1, false},
        {"6-input adder", {{LCELL, 5, true}}, 1, 4, 0, false},
        {"two registers", {{FF_LAB, 0, false}, {FF_LAB, 0, false}}, 1, 2, 0, false},
        {"mixed", {{LCELL, 6, false}, {LCELL, 4, false}, {LCELL, 2, false}, {FF_LAB, 0, false}}, 1, 4, 1, false},
        {"RAM and LUT", {{RAM, 0, false}, {LCELL, 6, false}}, 1, 0, 0, true},
        {"method 0", {{LCELL, 6, false}}, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state per row keeps the nodes and macros of earlier rows out of the numbering.
        s = PART_STATE(2, 2);
        cfg_set_value("tavro_part_cell_bloating_meth", std::to_string(c.method));
        const uint32_t driver = s.add_node(FF_LAB);  // gives the register dimension
        MACROS::MACRO_DATA macro;
        for (const MEMBER& m : c.members) {
            const uint32_t node = s.add_node(m.type);
            macro.nodes.emplace_back(node);
            macro.offsets.push_back({0, 0, -1});
            // Relies on the data ports having consecutive values from DATAA on. All pins share one
            // driver and still count one by one.
            for (int i = 0; i < m.inputs; ++i) s.connect(driver, Q, node, PART_FIXTURE_IPORT(DATAA + i));
            if (m.carry) s.connect(driver, Q, node, CIN);
        }
        s.state.macros.macros.push_back(macro);
        s.finish();
        // Called for its effect on the part nodes; the returned demand is not needed.
        demands();
        // The part nodes of macros come before those of single nodes, so the cluster is number 0
        // although the driver was added first.
        const TAVRO_PART::PART_NODE& cluster = *part->m_nodes[0];
        if (c.empty) {
            EXPECT_TRUE(cluster.bloat.empty());
            continue;
        }
        ASSERT_EQ(cluster.bloat.size(), part->m_node_type_map.size());
        EXPECT_EQ(cluster.bloat[size_t(part->m_node_type_map.at({FF_LAB, -1, FIT_TYPE}))], c.ff_bloat);
        const auto lut = part->m_node_type_map.find({LCELL, -1, FIT_TYPE});
        // A row without LUTs has no LUT dimension at all, which stands for no extra demand.
        EXPECT_EQ(lut == part->m_node_type_map.end() ? 0 : cluster.bloat[size_t(lut->second)], c.lut_bloat);
    }
}

TEST_F(TavroPartDemand, InputsCountUnlessTiedOff) {
    const uint32_t driver = s.add_node(FF_LAB), lut = s.add_node(LCELL);
    s.connect(driver, Q, lut, DATAA);
    s.connect(driver, Q, lut, DATAB);
    s.finish();
    // Marks DATAB as tied off, so of the two connected inputs just DATAA counts.
    s.state.netlist.iterm_data.insert(FIT::ITERM{FIT::NODE_ID(lut), FIT::IPORT{FIT::IPORT_TYPE_ID(DATAB), 0}},
                                      FIT::ITERM_DATA{false, true});
    part = std::make_unique<PART_PROBE>(s.state);
    EXPECT_EQ(part->count_num_inputs(lut), 1);
    EXPECT_EQ(part->count_num_inputs(driver), 0);
}

}  // namespace
