// Rewiring of sector-level clock-gate fanouts on a die of three sector clock regions in a row,
// A (x 0..5) | B (x 5..10) | C (x 11..15), A and B sharing column 5. Each sector has two clock-gate
// sites in row 1; a short wire at (3, 1) is a zipi site whose tile pmux is fed by a spine at (8, 2)
// in B. Global clock elements carry virtual routing nodes for the clean-up before rewiring.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_namespace.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_clkgate_fanout_rewirer.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Journal prefix by which the tests count the spine tap rewiring calls.
constexpr const char* SPINE_TAP_CALL = "lchip_rewire_spine_tap_to_sector_level_clk_gate";

// The values are also used as numbers: they index used_sites and give the first site of a sector
// as sector * 2.
enum SECTOR { A, B, C };

// Route-graph nodes of the die.
enum NODE : uint32_t { SPINE_B, PMUX, ZIPI_WIRE, GCLK, RCLK, PCLK, ICLK, SPINE_A, ROW_CLOCK, NODE_COUNT };

// The rewirer works on the netlist in facade, the routing in env and the current device, so all
// three must be in place before work() is called.
struct ClkgateRewirer : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_HALVIK};
    std::unique_ptr<FITCC_ENV> env;
    std::unique_ptr<TAVRO_CLKGATE_FANOUT_REWIRER> rewirer;
    int used_sites[3] = {};

    void SetUp() override {
        DYGR_ROUTE_GRAPH_BUILDER graph;
        // The rows must stay in the order of NODE, because the enum values serve as element
        // indices in the edges and in the routing trees.
        const std::pair<DEV_ELEMENT_ENUM, DYGR_XY> nodes[NODE_COUNT] = {
            {DEV_ELEMENT_SPINE, {8, 2}}, {DEV_ELEMENT_PMUX, {3, 1}}, {DEV_ELEMENT_WIRE_SHORT, {3, 1}},
            {DEV_ELEMENT_GCLK, {8, 3}},  {DEV_ELEMENT_RCLK, {0, 2}}, {DEV_ELEMENT_PCLK, {15, 2}},
            {DEV_ELEMENT_ICLK, {8, 3}},  {DEV_ELEMENT_SPINE, {2, 2}}, {DEV_ELEMENT_ROW_CLOCK, {2, 1}}};
        for (const auto& [kind, xy] : nodes) graph.add_element(kind, xy.x, xy.y, 0);
        // The wire at (3, 1) lies in A, but its clock path starts at the spine in B. A zipi placed
        // on it therefore belongs to B's gate.
        graph.add_edge(SPINE_B, PMUX, DYGR_GRAPH_TYPE_CLOCK);
        graph.add_edge(PMUX, ZIPI_WIRE, DYGR_GRAPH_TYPE_CLOCK);
        DYGR_PLACE_INFO_BUILDER place(16, 4);
        // Blocks are added sector by sector, two each, so the site index is sector * 2 + z, from 0
        // for A's first site to 5 for C's second. gate() relies on this order.
        for (int sector : {A, B, C})
            for (int z = 0; z < 2; ++z) place.add_block(DEV_ELEMENT_SCLK_GATE, site_x(sector), 1, z, sector);
        place.add_clock_region(DYGR_CLOCK_REGION_INFO::SECTOR, {0, 0}, {5, 3});
        place.add_clock_region(DYGR_CLOCK_REGION_INFO::SECTOR, {5, 0}, {10, 3});
        place.add_clock_region(DYGR_CLOCK_REGION_INFO::SECTOR, {11, 0}, {15, 3});
        std::unique_ptr<DYGR_PLACE_INFO> place_info = place.build();
        auto descs = std::make_shared<std::vector<DEV_ELEMENT_DESC>>();
        // The route info takes a plain pointer to the place info. Moving the unique_ptr into the
        // die below keeps the object at the same address, so the pointer stays valid.
        auto route_info = std::make_unique<DYGR_ROUTE_INFO>(graph.build(), place_info.get(), DEV_FAMILY_HALVIK,
                                                            std::vector<DYGR_TILE_KIND>(16 * 4, DYGR_TILE_KIND::LAB));
        auto die = std::make_unique<DYGR_DIE_INFO>(std::move(place_info), std::move(route_info), descs,
                                                   std::vector<DEV_GID>{});
        // The device has to be current before route_info_of_device() is called, since that reads
        // the graph back from it.
        DMGR_UTILITY::set_current_device(ddb_make_device(dev_find_part_by_name("KO804-6"), std::move(die), descs));
        env = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
        routing().attach_route_info(route_info_of_device());
        rewirer = std::make_unique<TAVRO_CLKGATE_FANOUT_REWIRER>(env.get());
        create_design_at_snapshot("");
        A2C_INTERFACE::get_or_create_instance();
        // Drops whatever the set-up has written, so tests count only their own calls.
        journal_clear();
    }
    void TearDown() override {
        // The rewirer was built from env's pointer and is therefore released before it.
        rewirer.reset();
        env.reset();
        tavro_close_run_and_reset_state();
    }

    // The columns 1, 7 and 13 lie inside one sector each and avoid the shared column 5, so a
    // gate's own sector is never ambiguous.
    static int site_x(int sector) { return sector == A ? 1 : sector == B ? 7 : 13; }
    static const DYGR_ROUTE_INFO* route_info_of_device() {
        return DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
    }
    CDB_RE_ROUTING& routing() { return *env->get_chip_db_entry()->get_routing(); }
    CDB_ATOM_NETLIST& netlist() { return facade.netlist; }

    // Atoms go to the top netlist unless another is given; the blackbox tests pass the child
    // netlist here.
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name, CDB_ATOM_NETLIST* into = nullptr) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        (into ? into : &netlist())->add_node(atom);
        return atom;
    }
    // A gate on the next free clock-gate site of the sector, with its group text (none: no metadata).
    CDB_ATOM_NODE* gate(const std::string& name, int sector, const char* group = "3") {
        CDB_ATOM_NODE* g = add(CDB_ATOM_TYPE_CLKGATE, name);
        // The second gate in B gets 1 * 2 + 1 = 3. A sector holds two gates at most: a third would
        // land on the first site of the next sector.
        g->set_location_index(sector * 2 + used_sites[sector]++);
        if (group)
            A2C_INTERFACE::get_instance()->set_atom_metadata(g, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "SECTOR_LEVEL_CLK_GATE_GROUP"),
                                                             KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, group));
        return g;
    }
    static CDB_ATOM_OTERM* out(const CDB_ATOM_NODE* g) { return g->get_output_term_by_type(DB_OPORT_CLKGATE_OUT); }
    // A register clocked by the gate, at the recorded tile unless it has none.
    CDB_ATOM_NODE* reg(const std::string& name, CDB_ATOM_NODE* clock, std::optional<DYGR_XY> tile) {
        CDB_ATOM_NODE* r = add(CDB_ATOM_TYPE_FF, name);
        if (clock) netlist().connect(r->get_input_term_by_type(DB_PORT_CLK), out(clock));
        // Positions are keyed by atom id, separately from the atom, and are given in tile
        // coordinates.
        if (tile) rewirer->set_atom_location(static_cast<int>(r->get_id()), tile->x, tile->y);
        return r;
    }
    // No position is recorded for a zipi. The rewirer has to find one from its wire or from the
    // registers it is connected to.
    CDB_ATOM_NODE* zipi(const std::string& name, CDB_ATOM_NODE* clock) {
        CDB_ATOM_NODE* r = reg(name, clock, std::nullopt);
        r->add_setting(CDB_SETTING_REGISTER_ZIPI);
        return r;
    }
    void feed(CDB_ATOM_NODE* from, CDB_ATOM_NODE* to) {
        netlist().connect(to->get_input_term_by_type(DB_PORT_D), from->get_output_term_by_type(DB_OPORT_REGOUT));
    }
    static const CDB_ATOM_NODE* clock_driver(const CDB_ATOM_NODE* r, DB_INPUT_PORT_TYPE port = DB_PORT_CLK) {
        // The search crosses netlist boundaries, so for a register inside a blackbox it finds the
        // gate outside and not the boundary port.
        const CDB_ATOM_OTERM* source = r->get_input_term_by_type(port)->get_source(CDB_TRAVERSE_HIERARCHY);
        return source ? source->get_my_node() : nullptr;
    }
    // Starts a case afresh: no atoms, no positions, every gate site free.
    void clear_netlist() {
        // Recorded positions go together with the atoms, as they mean nothing without the ids they
        // are keyed by.
        rewirer->free_all_atom_locations();
        while (netlist().size() > 0) netlist().delete_node(*netlist().begin_raw_node_list());
        used_sites[A] = used_sites[B] = used_sites[C] = 0;
    }
    int spine_tap_calls() const { return static_cast<int>(journal_entries_starting_with(SPINE_TAP_CALL).size()); }
};

TEST_F(ClkgateRewirer, EachFanoutEndsOnTheGateOfItsOwnSector) {
    CDB_ATOM_NODE* g1 = gate("g1", A);
    CDB_ATOM_NODE* g2 = gate("g2", B);
    CDB_ATOM_NODE* g3 = gate("g3", C);

    CDB_ATOM_NODE* obuf = add(CDB_ATOM_TYPE_IO_OBUF, "obuf");
    netlist().connect(obuf->get_single_iterm(), out(g1));
    // Lies in B like other fanouts that move, yet the buffer is expected to keep g1.
    rewirer->set_atom_location(static_cast<int>(obuf->get_id()), 8, 1);
    CDB_ATOM_NODE* io_reg = reg("io_reg", g1, DYGR_XY{8, 1});
    // The I/O element makes this register stay on g1, although (8, 1) would otherwise send it to
    // g2.
    io_reg->set_default_dev_element(DEV_ELEMENT_IO_IREG);

    CDB_ATOM_NODE* by_index = zipi("zipi_at_wire", g1);
    // The location index is the wire itself, and the sector comes from the spine that feeds it,
    // not from the wire's own tile in A.
    by_index->set_location_index(static_cast<int32_t>(dygr_gid_of_node(ZIPI_WIRE)));
    CDB_ATOM_NODE* by_text = zipi("zipi_by_text", g1);
    HDB_INSTANCE_NAME* name = KHD_ROOT::get()->get_design("")->get_namespace().get_or_create_instance_name(nullptr, "zipi_by_text");
    // Names the same wire as text for a zipi without a location index. If the option were refused,
    // the zipi would have no position and the case below would test something else.
    ASSERT_TRUE(name->set_option(1286, route_info_of_device()->get_gid_name(dygr_gid_of_node(ZIPI_WIRE))));
    CDB_ATOM_NODE* downstream_chain = zipi("zipi_down", g1);
    // The zipi takes its place from the register it feeds: (8, 1) is in B, hence g2.
    feed(downstream_chain, reg("down_sink", nullptr, DYGR_XY{8, 1}));
    CDB_ATOM_NODE* upstream_chain = zipi("zipi_up", g1);
    // Nothing placed lies downstream here, so the register feeding the zipi decides: (13, 1) is in
    // C, hence g3.
    feed(reg("up_source", nullptr, DYGR_XY{13, 1}), upstream_chain);
    CDB_ATOM_NODE* ring[3] = {zipi("ring0", g1), zipi("ring1", nullptr), zipi("ring2", nullptr)};
    // Links 0 to 1, 1 to 2 and 2 back to 0 with no placed register anywhere. The search must end
    // in spite of the loop and leave ring0 on g1.
    for (int i = 0; i < 3; ++i) feed(ring[i], ring[(i + 1) % 3]);

    // The tile (5, 2) is in both A and B. A fanout of g2 stays, because its own gate's sector
    // already covers the tile; a fanout of g3 has to move and gets g1, the gate of A.
    const struct {
        CDB_ATOM_NODE* fanout;
        const CDB_ATOM_NODE* driver;
    } cases[] = {
        {reg("g1_in_a", g1, DYGR_XY{2, 1}), g1},
        {reg("g1_in_b", g1, DYGR_XY{8, 1}), g2},
        {reg("g2_on_edge", g2, DYGR_XY{5, 2}), g2},
        {reg("g3_on_edge", g3, DYGR_XY{5, 2}), g1},
        {reg("g3_in_c", g3, DYGR_XY{15, 3}), g3},
        {io_reg, g1},
        {by_index, g2},
        {by_text, g2},
        {downstream_chain, g2},
        {upstream_chain, g3},
        {ring[0], g1},
    };
    EXPECT_TRUE(rewirer->work());
    for (const auto& c : cases)
        EXPECT_EQ(clock_driver(c.fanout), c.driver) << c.fanout->get_instance_name();
    EXPECT_EQ(obuf->get_single_iterm()->get_source(CDB_TRAVERSE_HIERARCHY), out(g1));
    // Six fanouts move in this test, but the spine tap step runs once for the whole pass.
    EXPECT_EQ(spine_tap_calls(), 1);
}

TEST_F(ClkgateRewirer, MovesAreAppliedByGateIdInTheOrderFound) {
    CDB_ATOM_NODE* g1 = gate("g1", A);
    CDB_ATOM_NODE* g2 = gate("g2", B);
    CDB_ATOM_NODE* first = reg("first", g1, DYGR_XY{8, 1});
    CDB_ATOM_NODE* second = reg("second", g1, DYGR_XY{9, 1});
    // Is on g2 from the start and in g2's own sector, so it shows where moved fanouts go relative
    // to those already present.
    CDB_ATOM_NODE* kept = reg("kept", g2, DYGR_XY{7, 1});
    EXPECT_TRUE(rewirer->work());
    std::vector<std::string> fanouts;
    for (const CDB_ATOM_ITERM* sink : out(g2)->fanout(CDB_TRAVERSE_HIERARCHY)) fanouts.push_back(sink->get_my_node()->get_instance_name());
    // Moved fanouts are appended behind the existing one and keep the order in which g1 had them.
    EXPECT_EQ(fanouts, (std::vector<std::string>{kept->get_instance_name(), first->get_instance_name(), second->get_instance_name()}));
    // The gate itself remains in the netlist even when all its fanouts have left.
    EXPECT_FALSE(out(g1)->has_fanout());
}

TEST_F(ClkgateRewirer, NothingToMoveChangesNoConnection) {
    CDB_ATOM_NODE* g1 = gate("g1", A);
    gate("g2", B);
    CDB_ATOM_NODE* r = reg("r", g1, DYGR_XY{1, 1});
    // A zipi with no wire and no connected registers has no position to find. That is tolerated
    // and it keeps its gate, unlike an ordinary register without a position, which is an error.
    CDB_ATOM_NODE* unplaced_zipi = zipi("lonely", g1);
    // The return value tells whether a fanout moved; without a move the spine tap step is left out
    // too.
    EXPECT_FALSE(rewirer->work());
    EXPECT_EQ(clock_driver(r), g1);
    EXPECT_EQ(clock_driver(unplaced_zipi), g1);
    EXPECT_EQ(spine_tap_calls(), 0);
}

TEST_F(ClkgateRewirer, FanoutInASectorWithoutAGateOfItsGroupKeepsItsGate) {
    CDB_ATOM_NODE* g1 = gate("g1", A);
    gate("g2", B);
    // The tile is inside sector C, but the group has no gate there. This leaves the fanout where
    // it is; a tile outside all sectors is an error instead.
    CDB_ATOM_NODE* in_c = reg("in_c", g1, DYGR_XY{13, 1});
    EXPECT_FALSE(rewirer->work());
    EXPECT_EQ(clock_driver(in_c), g1);
    EXPECT_EQ(spine_tap_calls(), 0);
}

TEST_F(ClkgateRewirer, OnlyAWholeDecimalGroupTextFormsAGroup) {
    // A text with other characters after the digits is refused as a whole, not read up to the
    // first bad one. The last text is all digits but exceeds the range of a 32-bit integer.
    const struct {
        const char* text;
        bool grouped;
    } cases[] = {{"3", true}, {"", false}, {"abc", false}, {"3x", false}, {"99999999999", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        clear_netlist();
        cfg_set_on("debug_msg");
        // Lines of the previous case would otherwise satisfy the search for the gate's name.
        msg_clear_debug_lines();
        CDB_ATOM_NODE* g1 = gate("g1", A);
        CDB_ATOM_NODE* g2 = gate("g2", B);
        // Shares sector A with g1, so its fanout at (8, 1) can reach g2 only if both gates are in
        // one group.
        CDB_ATOM_NODE* other = gate("other", A, c.text);
        CDB_ATOM_NODE* grouped_fanout = reg("grouped_fanout", g1, DYGR_XY{8, 1});
        CDB_ATOM_NODE* other_fanout = reg("other_fanout", other, DYGR_XY{8, 1});
        EXPECT_TRUE(rewirer->work());
        // The valid gates are still rewired, so one unusable group text does not stop the pass.
        EXPECT_EQ(clock_driver(grouped_fanout), g2);
        EXPECT_EQ(clock_driver(other_fanout), c.grouped ? g2 : other);
        // The debug line is checked only for a text that is present but rejected.
        if (!c.grouped && *c.text) {
            EXPECT_NE(debug_text().find("other"), std::string::npos) << debug_text();
        }
    }
}

TEST_F(ClkgateRewirer, ErrorsNameTheCondition) {
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; they get the
        // fixture as an argument.
        void (*build)(ClkgateRewirer&);
        // Part of the expected error. The tile (20, 9) is off the 16 x 4 die. Index -1 means no
        // location, while 99 is a location without a block, since the die has sites 0 to 5.
        const char* condition;
    } cases[] = {
        {"fanout outside every sector of the group",
         [](ClkgateRewirer& t) { t.reg("far", t.gate("g1", A), DYGR_XY{20, 9}); },
         "Failed to rewire far placed at (20, 9) from gate g1"},
        {"non-zipi fanout without a position",
         [](ClkgateRewirer& t) { t.reg("unrecorded", t.gate("g1", A), std::nullopt); },
         "No recorded position for unrecorded"},
        {"grouped gate without a location",
         [](ClkgateRewirer& t) { t.gate("g1", A)->set_location_index(-1); },
         "location_gid != DEV_ILLEGAL_GLOBAL_ID"},
        {"grouped gate without a place block",
         [](ClkgateRewirer& t) { t.gate("g1", A)->set_location_index(99); },
         "place_block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed pass leaves its atoms behind, so each case starts by removing them.
        clear_netlist();
        c.build(*this);
        EXPECT_INTERNAL_ERROR(rewirer->work(), c.condition);
    }
}

TEST_F(ClkgateRewirer, GateOutsideEverySectorIsAnError) {
    // A die whose only sector leaves out the gate site of C.
    CDB_ATOM_NODE* g3 = gate("g3", C);
    DYGR_PLACE_INFO_BUILDER place(16, 4);
    // The single gate site is at x = 13, while the single sector ends at x = 5.
    place.add_block(DEV_ELEMENT_SCLK_GATE, 13, 1, 0, 0);
    place.add_clock_region(DYGR_CLOCK_REGION_INFO::SECTOR, {0, 0}, {5, 3});
    std::unique_ptr<DYGR_PLACE_INFO> place_info = place.build();
    auto descs = std::make_shared<std::vector<DEV_ELEMENT_DESC>>();
    DYGR_ROUTE_GRAPH_BUILDER graph;
    graph.add_element(DEV_ELEMENT_SPINE, 2, 2, 0);
    auto route_info = std::make_unique<DYGR_ROUTE_INFO>(graph.build(), place_info.get(), DEV_FAMILY_HALVIK,
                                                        std::vector<DYGR_TILE_KIND>(16 * 4, DYGR_TILE_KIND::LAB));
    auto die = std::make_unique<DYGR_DIE_INFO>(std::move(place_info), std::move(route_info), descs, std::vector<DEV_GID>{});
    // The rewirer was created while the three-sector die was current, so the error below shows
    // that work() takes the sectors from the device current at that moment.
    DMGR_UTILITY::set_current_device(ddb_make_device(dev_find_part_by_name("KO804-6"), std::move(die), descs));
    // The new die has one site, so the gate's former index 4 is replaced by 0.
    g3->set_location_index(0);
    EXPECT_INTERNAL_ERROR(rewirer->work(), "bbox_it != sclk_region_bboxes.end()");
}

// Adds one level of hierarchy. A gate outside can reach a register inside only through an input
// port of the child, so moving a fanout also means finding a port for the new gate.
struct ClkgateBlackbox : ClkgateRewirer {
    CDB_ATOM_NODE* g1 = nullptr;
    CDB_ATOM_NODE* g2 = nullptr;
    CDB_ATOM_NETLIST* child = nullptr;
    CDB_ATOM_BLACKBOX* box = nullptr;

    // A blackbox with `ports` input ports, the first `fed` of them fed by g1 from outside; inside,
    // port 0 clocks the two registers at (8, 1) and (9, 1) in B.
    void build(uint32_t ports, uint32_t fed) {
        g1 = gate("g1", A);
        g2 = gate("g2", B);
        child = netlist().create_owned_netlist("box");
        // The ports are created before the box that is made from this netlist. Slot i of the box
        // then corresponds to input port i inside.
        for (uint32_t i = 0; i < ports; ++i) cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, i, "in" + std::to_string(i));
        box = cdb_create_blackbox(&netlist(), child, "box");
        // Slots from `fed` upwards stay without a source.
        for (uint32_t i = 0; i < fed; ++i) netlist().connect(box->iterm_slots()[i], out(g1));
    }
    CDB_ATOM_NODE* inner_reg(const std::string& name, DYGR_XY tile) {
        CDB_ATOM_NODE* r = add(CDB_ATOM_TYPE_FF, name, child);
        // Port 0 is the clock for each inner register, so any port above 0 has no fanout inside at
        // first.
        child->connect(r->get_input_term_by_type(DB_PORT_CLK), child->get_input_port(0)->get_single_oterm());
        rewirer->set_atom_location(static_cast<int>(r->get_id()), tile.x, tile.y);
        return r;
    }
};

TEST_F(ClkgateBlackbox, TwoMovedFanoutsShareOneRepurposedBoundaryPort) {
    // Both ports are fed by g1 from outside. A port counts as unused when nothing inside reads it,
    // even if it has a source.
    build(2, 2);
    CDB_ATOM_NODE* first = inner_reg("first", {8, 1});
    CDB_ATOM_NODE* second = inner_reg("second", {9, 1});
    EXPECT_TRUE(rewirer->work());
    EXPECT_EQ(clock_driver(first), g2);
    EXPECT_EQ(clock_driver(second), g2);
    // The unused port 1 now carries g2 into the box and serves both registers.
    const CDB_ATOM_OTERM* port1 = child->get_input_port(1)->get_single_oterm();
    EXPECT_EQ(first->get_input_term_by_type(DB_PORT_CLK)->get_source(CDB_TRAVERSE_THIS_NETLIST), port1);
    // With one spare port for two registers, the second move has to reuse the port that the first
    // one claimed.
    EXPECT_EQ(second->get_input_term_by_type(DB_PORT_CLK)->get_source(CDB_TRAVERSE_THIS_NETLIST), port1);
    EXPECT_EQ(box->iterm_slots()[1]->get_source(CDB_TRAVERSE_THIS_NETLIST), out(g2));
    // Port 0 keeps its connection to g1 although both registers have left it.
    EXPECT_EQ(box->iterm_slots()[0]->get_source(CDB_TRAVERSE_THIS_NETLIST), out(g1));
}

TEST_F(ClkgateBlackbox, GateAlreadyEnteringTheBoxServesThroughItsPort) {
    build(2, 1);
    // Port 1 already brings g2 into the box, so the fanout is moved to it and no port has to be
    // reassigned.
    netlist().connect(box->iterm_slots()[1], out(g2));
    CDB_ATOM_NODE* r = inner_reg("r", {8, 1});
    EXPECT_TRUE(rewirer->work());
    EXPECT_EQ(r->get_input_term_by_type(DB_PORT_CLK)->get_source(CDB_TRAVERSE_THIS_NETLIST),
              child->get_input_port(1)->get_single_oterm());
    EXPECT_EQ(clock_driver(r), g2);
}

TEST_F(ClkgateBlackbox, NoUnusedBoundaryPortIsAnError) {
    // The only port is the one the register itself is using. A port about to be vacated does not
    // count as free, so the move has nowhere to go.
    build(1, 1);
    inner_reg("r", {8, 1});
    EXPECT_INTERNAL_ERROR(rewirer->work(), "assigned_bp");
}

// Builds routing trees of the form virtual source, element, virtual sink, and returns the sinks in
// the order of the element list.
struct ClkgateVirtualNodes : ClkgateRewirer {
    // One virtual node below each global element, one below a row clock (never erased), and a
    // virtual node below a virtual node.
    std::vector<int32_t> build() {
        CDB_RE_ROUTING_MODIFIER modifier(&routing(), "fixture");
        std::vector<int32_t> virtuals;
        // Tests address the result by position: 0 and 5 are the two spines, 1 to 4 the other
        // global elements, 6 the row clock. Changing this order means changing the enum and the
        // indices in the tests.
        for (NODE element : {SPINE_B, GCLK, RCLK, PCLK, ICLK, SPINE_A, ROW_CLOCK}) {
            const int32_t root = modifier.insert_virtual_source();
            virtuals.push_back(modifier.insert_virtual_sink(modifier.append_child(root, element)));
        }
        modifier.insert_virtual_sink(modifier.insert_virtual_source());
        return virtuals;
    }
};

TEST_F(ClkgateVirtualNodes, OptionChoosesWhichGlobalVirtualNodesAreErased) {
    // Names the positions in the list returned by build() and must follow its order.
    enum { SB, G, R, P, I, SA, ROW };
    const struct {
        const char* value;
        std::vector<int> erased;  // positions in the built list
    } cases[] = {
        {"", {SB, SA}}, {"spines", {SB, SA}}, {"all", {SB, G, R, P, I, SA}}, {"Spines", {}}, {"none", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Each value starts from empty routing, so records erased in one round cannot count in the
        // next.
        routing().clear();
        const std::vector<int32_t> virtuals = build();
        // The value changes inside one test, so the rewirer has to read it on each pass. The
        // comparison is case-sensitive: \"Spines\" matches nothing and leaves all nodes in place.
        cfg_set_value("tavro_remove_global_virtual_nodes_at", c.value);
        // Erasing virtual nodes does not count as a change; the result reports moved fanouts only.
        EXPECT_FALSE(rewirer->work());
        for (size_t i = 0; i < virtuals.size(); ++i) {
            const bool erased = std::find(c.erased.begin(), c.erased.end(), int(i)) != c.erased.end();
            EXPECT_EQ(routing().is_free(virtuals[i]), erased) << i;
        }
        // Erasing must also unlink the nodes from their parents, which a check of the freed
        // records alone would not show.
        EXPECT_TRUE(routing().is_consistent()) << routing().consistency_problem();
    }
}

TEST_F(ClkgateVirtualNodes, CollectsInIndexOrderAndPassesOverFreedRecords) {
    const std::vector<int32_t> virtuals = build();
    // Frees the virtual node below the first spine, leaving a gap in the records that the
    // collection has to step over.
    CDB_RE_ROUTING_MODIFIER(&routing(), "fixture").erase(virtuals[0]);
    // With false only spines are considered, so the sink below the second spine is all that
    // remains. With true the other global elements are included, while the row clock's sink at
    // position 6 is still left out.
    EXPECT_EQ(TAVRO_CLKGATE_FANOUT_REWIRER::collect_global_virtual_nodes(routing(), *route_info_of_device(), false),
              std::vector<int32_t>{virtuals[5]});
    EXPECT_EQ(TAVRO_CLKGATE_FANOUT_REWIRER::collect_global_virtual_nodes(routing(), *route_info_of_device(), true),
              (std::vector<int32_t>{virtuals[1], virtuals[2], virtuals[3], virtuals[4], virtuals[5]}));
}

TEST_F(ClkgateRewirer, DumpsOnlyUnderTheDebugOption) {
    facade.set_dump_path_base((test_temp_folder() / "run").string());
    // The order matters: off has to come first, because files written by the on round would still
    // be there when the off round checks that none exist.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        journal_clear();
        cfg_set_value("tavro_clkgate_fanout_rewirer_debug_dump", on ? "on" : "off");
        rewirer->work();
        // One dump before and one after the rewiring. Both are written even though this netlist
        // has no gates to work on.
        EXPECT_EQ(journal_entries_starting_with("CUT_ATOM_DUMPER::dump_current_atom_netlist").size(), on ? 2u : 0u);
        for (const char* stage : {"before", "after"}) {
            const auto rt = test_temp_folder() / (std::string("atom_netlist.") + stage + "_clkgate_fanout_rewiring.rt");
            EXPECT_EQ(std::filesystem::exists(rt), on) << rt;
        }
    }
}

TEST_F(ClkgateRewirer, PositionsCopyMoveAndAssignment) {
    rewirer->set_atom_location(1, 2, 3);
    // A second position for the same id replaces the first, so (4, 5) is kept and (2, 3) is gone.
    rewirer->set_atom_location(1, 4, 5);
    const TAVRO_CLKGATE_FANOUT_REWIRER::LOCATION_MAP one{{1, {4, 5}}};
    EXPECT_EQ(rewirer->get_atom_locations(), one);

    TAVRO_CLKGATE_FANOUT_REWIRER copy(*rewirer);
    EXPECT_EQ(copy.get_atom_locations(), one);
    TAVRO_CLKGATE_FANOUT_REWIRER moved(std::move(copy));
    EXPECT_EQ(moved.get_atom_locations(), one);
    // Reading the source after the move is intended: it must be left empty, not merely valid.
    EXPECT_TRUE(copy.get_atom_locations().empty());

    TAVRO_CLKGATE_FANOUT_REWIRER other(env.get());
    other.set_atom_location(7, 0, 0);
    // Assignment replaces the contents and does not merge them, so the entry for id 7 disappears.
    other = *rewirer;
    EXPECT_EQ(other.get_atom_locations(), one);
    other.set_atom_location(8, 1, 1);
    TAVRO_CLKGATE_FANOUT_REWIRER target(env.get());
    target.set_atom_location(9, 9, 9);
    target = std::move(other);
    // The two entries are id 1, copied from rewirer, and id 8, added afterwards. The former entry
    // for id 9 is dropped.
    EXPECT_EQ(target.get_atom_locations().size(), 2u);
    EXPECT_FALSE(target.get_atom_locations().contains(9));

    // Assigning through a second name for the same object makes these self-assignments. Clearing
    // the target before reading the source would lose both entries.
    TAVRO_CLKGATE_FANOUT_REWIRER& self = target;
    target = self;
    target = std::move(self);
    EXPECT_EQ(target.get_atom_locations().size(), 2u);
    target.free_all_atom_locations();
    EXPECT_TRUE(target.get_atom_locations().empty());
}

}  // namespace
