// What the re-routing repairs read straight from the timing netlist of a whole design: the flag
// words of its edges and nodes, and the corner manager's (model, corner) pairs.
#include "tsm_fixture.h"

#include "project/project_builtin_design.h"
#include "tdb_paged_storage_sys.h"

namespace {

// Each test gets a design of its own, with clocks constrained and delays annotated for all timing
// models, so the flag words can be read from a netlist that is fully set up.
class TsmRepairReads : public testing::Test {
protected:
    void SetUp() override {
        design = project_build_builtin_design(DEV_FAMILY_OBDANA);
        std::vector<STA_CLOCK_CONSTRAINT> clocks;
        for (const PROJECT_CLOCK& c : design->clocks) clocks.push_back({c.name, c.driver_id, c.period_ps});
        ASSERT_TRUE(sta_set_clock_constraints(clocks));
        // TSM_DESIGN is handed a raw pointer while the fixture keeps ownership, so TearDown clears
        // it before the design member is destroyed.
        TSM_DESIGN::set(design->netlist.get(), nullptr);
        PTI_DELAY_ANNOTATOR annotator(nullptr, true);
        // One annotation run per timing model, in list order; the corner test relies on both the
        // count and the order.
        for (const TDB_TIMING_MODEL& model : TDB_TIMING_MODEL::get_list_of_timing_models(0))
            ASSERT_TRUE(annotator.start(INVOKE_MODE_POST_FIT, false, model, false));
        netlist = TDB_MANAGER::get()->get_tdb_netlist();
    }
    void TearDown() override {
        TDB_MANAGER::get()->delete_tdb_netlist();
        TSM_DESIGN::clear();
    }

    std::unique_ptr<PROJECT_DESIGN> design;
    // Borrowed from TDB_MANAGER and dangling once TearDown has deleted the netlist.
    TDB_NETLIST* netlist = nullptr;
};

TEST_F(TsmRepairReads, EdgeFlagWordsOfTheBuiltInDesign) {
    size_t interconnect = 0, cells = 0;
    for (const TDB_EDGE* edge : tdb_live_range(netlist->m_edges)) {
        const uint32_t flags = edge->get_flags();
        // An edge is interconnect when a kind bit is set and the cell bit is clear: 0x80000 gives
        // true, 0x90000 gives false because 0x10000 is set too.
        const bool kind = (flags & 0x180000) != 0;
        const bool ic = kind && (flags & 0x10000) == 0;
        EXPECT_EQ(edge->is_ic_edge(), ic) << edge->get_id();
        EXPECT_EQ(edge->is_excluded(), (flags & 0x20000001) != 0) << edge->get_id();
        if (ic) {
            ++interconnect;
            ASSERT_NE(edge->get_iterm(), nullptr) << "an interconnect edge ends at its sink";
            EXPECT_EQ(netlist->get_ic_edge_to_iterm(edge->get_iterm()), edge);
            // Exactly one of the two kind bits may be set, so 0x180000 would fail here although it
            // passes the test for kind.
            EXPECT_TRUE((flags & 0x180000) == 0x80000 || (flags & 0x180000) == 0x100000) << edge->get_id();
        } else if (flags & 0x10000) {
            ++cells;
        }
        // Not all source nodes need to have an atom, hence the null check before the type is read.
        const CDB_ATOM_NODE* driver = tdb_get_atom_from_node(edge->get_src_node());
        if (driver && (driver->get_atom_type() == CDB_ATOM_TYPE_GND || driver->get_atom_type() == CDB_ATOM_TYPE_VCC)) {
            EXPECT_TRUE(edge->is_excluded()) << "driven by a constant";
        }
    }
    // Without these counts the loop would also pass on a netlist that has no edges of either kind.
    EXPECT_GT(interconnect, 0u);
    EXPECT_GT(cells, 0u);
}

TEST_F(TsmRepairReads, NodeFlagWordsOfTheBuiltInDesign) {
    size_t keepers = 0, terminals = 0;
    for (const TDB_NODE* node : tdb_live_range(netlist->m_nodes)) {
        const uint32_t flags = node->get_flags();
        EXPECT_EQ(node->is_keeper(), (flags & 0x1c000) != 0) << node->get_id();
        // The mask 0x18000 lies inside the keeper mask 0x1c000, so a node with just 0x4000 set is
        // a keeper but still has TDB_FANIN_ALL.
        EXPECT_EQ(node->natural_fanin_type(), (flags & 0x18000) ? TDB_FANIN_DATA : TDB_FANIN_ALL) << node->get_id();
        if (flags & 0x1c000) ++keepers;
        if (flags & 0x4) {
            ++terminals;
            ASSERT_NE(node->get_iterm(), nullptr) << node->get_id();
            EXPECT_EQ(netlist->get_tdb_node_from_iterm(node->get_iterm()), node);
        } else {
            EXPECT_EQ(node->get_iterm(), nullptr) << node->get_id();
        }
    }
    EXPECT_GT(keepers, 0u);
    EXPECT_GT(terminals, 0u);
    // Ties the named masks to the literals used above, so that a changed constant cannot drift
    // away from them unnoticed.
    EXPECT_EQ(TDB_NODE_KEEPER_MASK, 0x1c000u);
    EXPECT_EQ(TDB_NODE_FANIN_TYPE2_MASK, 0x18000u);
    EXPECT_EQ(TDB_NODE_ATOM_ITERM, 0x4u);
    EXPECT_EQ(TDB_EDGE_KIND_MASK, 0x180000u);
    EXPECT_EQ(TDB_EDGE_CELL, 0x10000u);
    EXPECT_EQ(TDB_EDGE_EXCLUDED_MASK, 0x20000001u);
}

TEST_F(TsmRepairReads, CornerPairsComeInLoadOrderEveryTime) {
    const TDB_CORNER_MANAGER* corners = netlist->get_corner_manager();
    const auto pairs = corners->pairs();
    // The sizes must match before the loop indexes both lists with the same i.
    ASSERT_EQ(pairs.size(), TDB_TIMING_MODEL::get_list_of_timing_models(0).size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].first, TDB_TIMING_MODEL::get_list_of_timing_models(0)[i]);
        EXPECT_EQ(pairs[i].second, corners->get_internal_corner(pairs[i].first));
    }
    EXPECT_EQ(corners->pairs(), pairs);
}

}  // namespace
