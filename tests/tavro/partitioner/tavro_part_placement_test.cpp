// The partitioner's positions in the float placement: the seed from locks and the grid placement,
// and each solved part node's unlocked nodes at the centre of its part.
#include "ccl/ccl_cfg_ini.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

namespace {

using FLOAT_LOC = FIT::FLOAT_LOC;
constexpr float NONE = FLT_MAX;

FLOAT_LOC location(const PART_STATE& s, uint32_t node) {
    const auto& locations = s.state.float_placement.locations;
    return node < locations.size() ? locations[node] : FLOAT_LOC{NONE, NONE, 0};
}

struct TavroPartPlacement : PART_TEST {
    void SetUp() override {
        PART_TEST::SetUp();
        cfg_set_value("tavro_part_load_spine_regions", "0");
        cfg_set_value("tavro_part_use_timing", "0");
    }
};

// Seeding: a located node stays, a lock wins over the grid placement, a grid location on the
// device is copied and one off it gives nothing.
TEST_F(TavroPartPlacement, CopySeedsUnlocatedNodes) {
    PART_STATE s(10, 4);
    s.fill_cells({LCELL});
    const uint32_t located = s.add_node(LCELL), locked = s.add_node(LCELL), gridded = s.add_node(LCELL),
                   off_device = s.add_node(LCELL), nowhere = s.add_node(LCELL);
    s.finish();
    s.constrain({located, locked}, false, 2, 3);
    s.state.placement.locations.assign(5, {FIT::PLACEMENT::UNPLACED_COORD, FIT::PLACEMENT::UNPLACED_COORD, 0});
    s.state.placement.locations[locked] = {7, 1, 0};
    s.state.placement.locations[gridded] = {5, 2, 0};
    s.state.placement.locations[off_device] = {12, 2, 0};
    ASSERT_TRUE(s.state.float_placement.place(FIT::NODE_ID(located), {8.5f, 0.5f, 3}));
    const size_t mark = debug_text().size();
    PART_PROBE part(s.state);
    part.copy_fit_placement();
    EXPECT_NE(debug_text().find("FIT: # nodes placed: 2, eplaced_fit: 0, eplaced_atom: 0 fixed: 2, other: 1", mark),
              std::string::npos);
    const struct {
        uint32_t node;
        FLOAT_LOC at;
    } cases[] = {{located, {8.5f, 0.5f, 3}}, {locked, {2, 3, 0}}, {gridded, {5, 2, 0}},
                 {off_device, {NONE, NONE, 0}}, {nowhere, {NONE, NONE, 0}}};
    for (const auto& c : cases) EXPECT_EQ(location(s, c.node), c.at) << c.node;
}

TEST_F(TavroPartPlacement, RefusedPlaceStops) {
    PART_STATE s(10, 4);
    s.fill_cells({LCELL});
    const uint32_t node = s.add_node(LCELL);
    s.finish();
    s.state.placement.locations.assign(1, {5, 2, 0});
    PART_PROBE part(s.state);
    s.state.float_placement.disable_xy_map();
    s.state.float_placement.enable_xy_map(2, 2);
    EXPECT_INTERNAL_ERROR(part.copy_fit_placement(), "res");
    EXPECT_EQ(location(s, node), (FLOAT_LOC{NONE, NONE, 0}));
}

// One part covers columns 4 to 9 and rows 0 to 3; a (plain), b (lock off the device), c (locked,
// already located elsewhere) are in it; d was located but its part node is unassigned.
TEST_F(TavroPartPlacement, UpdateMovesNodesToTheirPartsCentre) {
    PART_STATE s(10, 4);
    s.fill_cells({LCELL});
    const uint32_t a = s.add_node(LCELL), b = s.add_node(LCELL), c = s.add_node(LCELL), d = s.add_node(LCELL);
    s.finish();
    s.constrain({b}, false, -1, 5);
    s.constrain({c}, false, 2, 2);
    ASSERT_TRUE(s.state.float_placement.place(FIT::NODE_ID(c), {3, 3, 0}));
    ASSERT_TRUE(s.state.float_placement.place(FIT::NODE_ID(d), {1, 1, 0}));
    PART_PROBE part(s.state);
    const auto problem = part.build_problem_initial({});
    ASSERT_NE(problem, nullptr);
    part.build_netlist_nodes(*problem);
    part.build_netlist_edges();
    const std::unique_ptr<PARTITIONER::NBUILDER> helper(part.build_netlist_helper(true));
    const std::unique_ptr<PARTITIONER::NETLIST> netlist = helper->create_netlist(true);
    ASSERT_NE(netlist, nullptr);
    const int32_t big = problem->get_part(0, 0).get_id();
    part.m_part_rects[size_t(big)] = {4, 9, 0, 3};
    for (uint32_t node : {a, b, c}) netlist->get_node(part.m_node_map[node]).set_part(big);

    EXPECT_TRUE(part.update_placement(*netlist, *problem));
    const struct {
        uint32_t node;
        FLOAT_LOC at;
    } cases[] = {{a, {6, 1, 0}}, {b, {6, 1, 0}}, {c, {3, 3, 0}}, {d, {NONE, NONE, 0}}};
    for (const auto& row : cases) EXPECT_EQ(location(s, row.node), row.at) << row.node;
    const FIT::FLOAT_PLACEMENT& eplace = s.state.float_placement;
    ASSERT_TRUE(eplace.xy_map_enabled);
    EXPECT_EQ(eplace.xy_map[6 + 1 * 10], (std::vector<int>{int(a), int(b)}));
    EXPECT_EQ(eplace.xy_map[3 + 3 * 10], (std::vector<int>{int(c)}));
    EXPECT_TRUE(eplace.xy_map[1 + 1 * 10].empty());

    cfg_set_value("tavro_part_update_placement", "0");
    PART_PROBE off(s.state);
    EXPECT_FALSE(off.update_placement(*netlist, *problem));
    EXPECT_EQ(location(s, a), (FLOAT_LOC{6, 1, 0}));
}

}  // namespace
