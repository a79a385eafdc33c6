// The LCELL periphery router: the LAB output window and its derived cell, half and port; which
// wire LUTs it takes; where it places them; and the route it writes and records.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "ccl/ccl_msg.h"
#include "db/db_cut.h"
#include "ddb/ddb_dev.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace p2c_lcell_router_test {
namespace {

// Tile 0: the periphery ports P0 and P1 (din0 and din1 of a UIB at sub-location 1), the wires W0
// and W1 and the dedicated chain element D; every other element up to LAB_END is a LAB routing
// element whose index is its node id (LAB outputs from 94). Logic cells sit at z = 3c of each tile.
enum NODE : uint32_t { P0, P1, W0, W1, D, LAB_END = 136 };
// The second tile's elements start at 65536, so LAB index 94 there is node 65536 + 94 = 65630.
constexpr uint32_t TILE = 1u << 16;  // node id of the second tile's element of index 0
constexpr const char* UNROUTABLE = "Unable to place and/or route LCELL with LCELL_PERIPHERY_ROUTER acf";

// Every id starts as a LAB routing element and the five special nodes are then overwritten, so
// that order matters. With two tiles the array also covers the unused ids between 136 and 65535,
// because elements are indexed by node id.
TAVRO_TEST_DIE router_die(const std::vector<TAVRO_TEST_DIE::EDGE>& edges, bool two_tiles) {
    TAVRO_TEST_DIE die;
    die.elements.assign(two_tiles ? TILE + LAB_END : LAB_END, DEV_ELEMENT_LAB_RE);
    die.elements[P0] = die.elements[P1] = DEV_ELEMENT_PERIPH_PORT;
    die.elements[W0] = die.elements[W1] = DEV_ELEMENT_WIRE_SHORT;
    die.elements[D] = DEV_ELEMENT_PERIPH_CHAIN;
    die.edges = edges;
    die.described = {DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_PERIPH_PORT, DEV_ELEMENT_LCELL_COMB};
    die.blocks = {{DEV_ELEMENT_UIB, 1, {{"din0", BLC_PORT_TYPE_INPUT, P0}, {"din1", BLC_PORT_TYPE_INPUT, P1}}}};
    for (int x = 0; x < (two_tiles ? 2 : 1); ++x)
        for (int z = 0; z < 60; z += 3) die.blocks.push_back({DEV_ELEMENT_LCELL_COMB, z, {}, x});
    return die;
}

// Holds one run with its periphery block, a source register and, from the first route, the
// placement context. Tests that need something occupied or mapped beforehand set the context
// themselves before calling route(), which keeps one that exists.
struct ROUTER {
    ROUTER(const std::vector<TAVRO_TEST_DIE::EDGE>& edges, bool two_tiles = false)
        : run(router_die(edges, two_tiles), DEV_FAMILY_HALVIK) {
        uib = run.add_placed(CDB_ATOM_TYPE_UIB, "u", 0);
        // Inputs 0 and 1 get a port name here. Input 2 stays without one, which the test of
        // skipped LUTs relies on.
        for (uint16_t k = 0; k < 2; ++k) run.map(input(k), 0, k == 0 ? "din0" : "din1");
        driver = run.add(CDB_ATOM_TYPE_FF, "src")->get_output_term_by_type(DB_OPORT_REGOUT);
    }
    ~ROUTER() { context.reset(); }
    CDB_ATOM_ITERM* input(uint16_t k) const { return uib->get_input_term_by_type(DB_PORT_PERIPH_DIN, k); }
    // A wire LUT fed by `src` through the input of that port type, driving `sink`, with 905 = value.
    CDB_ATOM_NODE* wire_lut(const std::string& name, CDB_ATOM_ITERM* sink, const char* value = "2",
                            DB_INPUT_PORT_TYPE port = DB_PORT_DATAA) {
        CDB_ATOM_NODE* lut = CUT_LCELL_UTIL::create_wire_lcell_atom(name, nullptr, sink, &run.fixture.netlist());
        // The LUT may come without an input of the asked type, so one is added before the source
        // is connected.
        CDB_ATOM_ITERM* in = lut->get_input_term_by_type(port);
        if (!in) in = lut->add_iterm(port);
        run.fixture.netlist().connect(in, driver);
        lut->set_default_dev_element(DEV_ELEMENT_LCELL_COMB);
        if (value) run.assign(lut, 905, value);
        return lut;
    }
    void route() {
        if (!context) context = run.context();
        context->place_and_route_c2p_lcell();
    }
    // The logic cell a wire LUT was placed on, as "x,z"; "-" when unplaced.
    static std::string cell(const CDB_ATOM_NODE* lut) {
        if (lut->get_location_element() == DEV_ELEMENT_INVALID) return "-";
        const DYGR_PLACE_BLOCK* block = TAVRO_TRANSLATION_RUN::dygr_die()->get_place_info()->get_place_block(DEV_GID(lut->get_location_index()));
        return std::to_string(block->get_x()) + "," + std::to_string(block->get_z());
    }
    std::string trees() {
        // Names are indexed by node id and cover the first tile alone. The vector is static and
        // filled once, so the c_str pointers handed on below stay valid.
        static std::vector<std::string> names;
        if (names.empty()) {
            for (uint32_t n = 0; n < LAB_END; ++n) names.push_back("L" + std::to_string(n));
            names[P0] = "P0", names[P1] = "P1", names[W0] = "W0", names[W1] = "W1", names[D] = "D";
        }
        std::vector<const char*> wires;
        for (const std::string& name : names) wires.push_back(name.c_str());
        return run.trees(wires);
    }

    TAVRO_P2C_RUN run;
    CDB_ATOM_NODE* uib = nullptr;
    CDB_ATOM_OTERM* driver = nullptr;
    std::unique_ptr<TAVRO_PERIPHERY_TO_CORE_PLACEMENT> context;
};

struct TavroP2cLcellRouter : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        cfg_set_value("debug_msg", "on");
        cfg_set_value("tavro_verbose_p2c_placement", "on");
        msg_clear_debug_lines();
        journal_clear();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

TEST_F(TavroP2cLcellRouter, LabOutputSlotFollowsTheDeviceHalves) {
    // Without device data the slot function falls back on its own values; the rows expect the same
    // slots for k 0 and 39 as with the A4 B2 data.
    const DEV_BASIC_INFO defaults(DEV_FAMILY_HALVIK, DEV_DEVICE_ENUM{}, DEV_PART_ENUM{}, {}, {}, nullptr);
    const DEV_BASIC_INFO generated(DEV_FAMILY_HALVIK, DEV_DEVICE_ENUM{}, DEV_PART_ENUM{},
                                   {{DEV_BASIC_INFO_INT_LAB_HALF_OUTPUTS, 2}, {DEV_BASIC_INFO_INT_LAB_HALF_CELLS, 4}}, {}, nullptr);
    const DEV_BASIC_INFO wide(DEV_FAMILY_HALVIK, DEV_DEVICE_ENUM{}, DEV_PART_ENUM{},
                              {{DEV_BASIC_INFO_INT_LAB_HALF_OUTPUTS, 4}, {DEV_BASIC_INFO_INT_LAB_HALF_CELLS, 4}}, {}, nullptr);
    // In all rows z is 3 * (k / 2): k 39 is cell 19 at z 57. The device data changes half and
    // output alone, so k 1 is output 1 with A4 B2 and output 0 with A4 B4. The port name is built
    // from both, as b1leout[0] for half 1 and output 0.
    const struct {
        const char* device;
        const DEV_BASIC_INFO& basic;
        int k, z, half, output;
        const char* port;
    } cases[] = {
        {"no data", defaults, 0, 0, 0, 0, "b0leout[0]"},     {"no data", defaults, 39, 57, 1, 1, "b1leout[1]"},
        {"A4 B2", generated, 0, 0, 0, 0, "b0leout[0]"},      {"A4 B2", generated, 1, 0, 0, 1, "b0leout[1]"},
        {"A4 B2", generated, 2, 3, 1, 0, "b1leout[0]"},      {"A4 B2", generated, 39, 57, 1, 1, "b1leout[1]"},
        {"A4 B4", wide, 0, 0, 0, 0, "b0leout[0]"},           {"A4 B4", wide, 1, 0, 0, 0, "b0leout[0]"},
        {"A4 B4", wide, 2, 3, 1, 0, "b1leout[0]"},           {"A4 B4", wide, 39, 57, 0, 0, "b0leout[0]"},
    };
    for (const auto& c : cases) {
        const TAVRO_LAB_OUTPUT_SLOT slot = tavro_lab_output_slot(c.k, c.basic);
        const std::string label = std::string(c.device) + " k " + std::to_string(c.k);
        EXPECT_EQ(slot.z, c.z) << label;
        EXPECT_EQ(slot.half, c.half) << label;
        EXPECT_EQ(slot.output, c.output) << label;
        EXPECT_EQ(slot.port, c.port) << label;
    }
}

TEST_F(TavroP2cLcellRouter, TakesOnlyTheWindowAndKeepsPort17InHalfZero) {
    // The window runs from index 94 to 133, and the slot number is the index minus 94: 133 gives
    // 39, hence z 57 in half 1, and 96 gives 2, hence z 3 in half 1. The indexes 93 and 134 sit
    // just outside. In the last case 96 is on offer too, but port 17 needs half 0, so 94 must be
    // taken.
    const struct {
        const char* name;
        std::vector<uint32_t> lab_outputs;  // each drives W0, which drives P0
        DB_INPUT_PORT_TYPE port;
        const char* cell;  // "-": no LAB output can take it
        const char* mapping;
    } cases[] = {
        {"index 93", {93}, DB_PORT_DATAA, "-", ""},
        {"index 134", {134}, DB_PORT_DATAA, "-", ""},
        {"index 94", {94}, DB_PORT_DATAA, "0,0", "b0leout[0]"},
        {"index 133", {133}, DB_PORT_DATAA, "0,57", "b1leout[1]"},
        {"half 1", {96}, DB_PORT_DATAA, "0,3", "b1leout[0]"},
        {"half 1 for port 17", {96}, DB_PORT_CARRY_IN, "-", ""},
        {"port 17 in half 0", {96, 94}, DB_PORT_CARRY_IN, "0,0", "b0leout[0]"},
    };
    for (const auto& c : cases) {
        // Each case needs its own run, so the fixture is reset by hand. The ROUTER of the case
        // before is already destroyed by then, as it lives in the loop body.
        TearDown();
        SetUp();
        std::vector<TAVRO_TEST_DIE::EDGE> edges = {{W0, P0}};
        for (const uint32_t l : c.lab_outputs) edges.push_back({l, W0});
        ROUTER r(edges);
        CDB_ATOM_NODE* lut = r.wire_lut("w", r.input(0), "2", c.port);
        msg_clear_debug_lines();
        if (std::string(c.cell) == "-") {
            EXPECT_INTERNAL_ERROR(r.route(), UNROUTABLE);
            EXPECT_NE(debug_text().find("Error: Unable to place and/or route LCELL with LCELL_PERIPHERY_ROUTER acf on " +
                                        std::to_string(lut->get_id()) + " - w"),
                      std::string::npos)
                << c.name;
        } else {
            r.route();
            EXPECT_NE(debug_text().find("LCELL_PERIPHERY_ROUTER: Placed and routed wire LUT"), std::string::npos) << c.name;
        }
        EXPECT_EQ(ROUTER::cell(lut), c.cell) << c.name;
        std::string mapping;
        // The names are joined without a separator, so a second mapping on the output would fail
        // the comparison, and no mapping gives an empty string.
        for (KSYM name : A2C_INTERFACE::get_instance()->get_atom_mapping(lut->get_output_term_by_type(DB_OPORT_COMBOUT)))
            mapping += name.cname();
        EXPECT_EQ(mapping, c.mapping) << c.name;
    }
}

TEST_F(TavroP2cLcellRouter, LeavesOtherWireLutsAlone) {
    using SETUP = void (*)(ROUTER&, CDB_ATOM_NODE*);
    // Each case breaks one condition on a die where w could otherwise be routed from 94 through W0
    // to P0, so the condition alone decides.
    const struct {
        const char* name;
        const char* value;
        SETUP setup;
    } cases[] = {
        {"no assignment", nullptr, [](ROUTER&, CDB_ATOM_NODE*) {}},
        {"another value", "1", [](ROUTER&, CDB_ATOM_NODE*) {}},
        {"already placed", "2", [](ROUTER&, CDB_ATOM_NODE* lut) { lut->set_location_element(DEV_ELEMENT_LCELL_COMB); }},
        {"two fanouts", "2",
         [](ROUTER& r, CDB_ATOM_NODE* lut) {
             CDB_ATOM_NODE* other = r.run.add(CDB_ATOM_TYPE_FF, "other");
             r.run.fixture.netlist().connect(other->get_input_term_by_type(DB_PORT_D), lut->get_output_term_by_type(DB_OPORT_COMBOUT));
         }},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        ROUTER r({{W0, P0}, {94, W0}});
        CDB_ATOM_NODE* lut = r.wire_lut("w", r.input(0), c.value);
        c.setup(r, lut);
        // Read after the setup, because the already placed case changes the element itself.
        const uint32_t element = lut->get_location_element();
        r.route();
        EXPECT_EQ(lut->get_location_element(), element) << c.name;
        EXPECT_EQ(r.trees(), "") << c.name;
        // The missing line shows that the LUT was turned down before it became a candidate, and
        // not after a failed attempt to route it.
        EXPECT_EQ(debug_text().find("working on lcell periphery router candidate"), std::string::npos) << c.name;
    }
    TearDown();
    SetUp();
    // A wire LUT that drives a core register, and one on a periphery input without a port mapping.
    ROUTER r({{W0, P0}, {94, W0}});
    // The two differ in how far they get. to_core is not picked as a candidate, while unmapped is
    // picked and then skipped for want of a port, without an error.
    CDB_ATOM_NODE* core = r.run.add(CDB_ATOM_TYPE_FF, "core");
    CDB_ATOM_NODE* to_core = r.wire_lut("to_core", core->get_input_term_by_type(DB_PORT_D));
    CDB_ATOM_NODE* unmapped = r.wire_lut("unmapped", r.uib->get_input_term_by_type(DB_PORT_PERIPH_DIN, 2));
    r.route();
    EXPECT_EQ(ROUTER::cell(to_core), "-");
    EXPECT_EQ(ROUTER::cell(unmapped), "-");
    const std::string text = debug_text();
    EXPECT_NE(text.find("working on lcell periphery router candidate: " + std::to_string(unmapped->get_id()) + " - unmapped"), std::string::npos);
    EXPECT_NE(text.find("couldn't find u2b2 top level port id, skipping"), std::string::npos);
    EXPECT_EQ(text.find(" - to_core"), std::string::npos);
}

TEST_F(TavroP2cLcellRouter, RoutesUnderTheSourceAndRecordsWhatItTakes) {
    // Both LUTs can reach both ports from either tile; the first takes tile 0, the second tile 1.
    const uint32_t far = TILE + 94;
    // Wires and LAB outputs are fully connected, so what the first LUT takes is the one thing that
    // pushes the second elsewhere: it finds cell 0,0 used and goes to node 65630, cell 1,0.
    ROUTER r({{W0, P0}, {W1, P1}, {94, W0}, {94, W1}, {far, W0}, {far, W1}}, true);
    CDB_ATOM_NODE* first = r.wire_lut("w0", r.input(0));
    CDB_ATOM_NODE* second = r.wire_lut("w1", r.input(1));
    r.route();
    EXPECT_EQ(ROUTER::cell(first), "0,0");
    EXPECT_EQ(ROUTER::cell(second), "1,0");
    const std::string text = debug_text();
    EXPECT_NE(text.find("(0, 0) is taken by some other ff or lut, try another one"), std::string::npos);
    EXPECT_NE(text.find("wirelut " + std::to_string(first->get_id()) + " is routing to lab re 0 0 0"), std::string::npos);
    for (const CDB_ATOM_NODE* lut : {first, second}) {
        const KSYM lock = A2C_INTERFACE::get_instance()->get_atom_metadata(lut, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCATION_LOCK"));
        EXPECT_STREQ(lock.cname(), "LOCKED");
    }
    for (const uint32_t node : {94u, uint32_t(W0), uint32_t(P0), far, uint32_t(W1), uint32_t(P1)}) {
        EXPECT_TRUE(r.context->occupied_location_gids().count(TAVRO_ROUTING_FIXTURE::gid(node))) << node;
        EXPECT_TRUE(r.context->occupied_route_nodes().contains(int(node))) << node;
    }
    EXPECT_TRUE(r.context->blocked_locations().contains(std::pair<int, int>(0, 0)));
    EXPECT_TRUE(r.context->blocked_locations().contains(std::pair<int, int>(1, 0)));
}

TEST_F(TavroP2cLcellRouter, NeverEntersWhatWasOccupiedAtTheStart) {
    ROUTER r({{W0, P0}, {W1, P0}, {94, W0}, {133, W1}});
    CDB_ATOM_NODE* lut = r.wire_lut("w", r.input(0));
    r.context = r.run.context();
    r.context->occupied_location_gids().insert(TAVRO_ROUTING_FIXTURE::gid(W0));
    r.route();
    // With W0 closed, 94 leads nowhere, and 133 through W1 remains: slot 133 - 94 = 39 gives z 57.
    EXPECT_EQ(ROUTER::cell(lut), "0,57");
    EXPECT_EQ(r.trees(), "w.out(L133(W1(P0(u.in))))");
}

TEST_F(TavroP2cLcellRouter, StacksTheWiresAboveAStitchedPort) {
    // No edge leads from W0 to P0, so the new wires can reach the port only through the chain
    // element D.
    ROUTER r({{D, P0, DYGR_GRAPH_TYPE_PERIPHERY}, {W0, D}, {94, W0}});
    CDB_ATOM_NODE* lut = r.wire_lut("w", r.input(0));
    // The stitched part is routed first, from a virtual source through D and P0 to the input, as
    // the router is to find it in place.
    const int32_t chain = r.run.fixture.wire(r.run.fixture.virtual_source(), D);
    r.run.fixture.modifier->insert_sink(r.run.fixture.wire(chain, P0), r.input(0));
    r.context = r.run.context();
    // The map is built from the routing above, so this call has to come after the chain is
    // inserted and before route().
    r.context->build_stitched_port_map();
    ASSERT_TRUE(r.context->stitched_port_map().count(int(TAVRO_ROUTING_FIXTURE::gid(P0))));
    r.route();
    EXPECT_EQ(ROUTER::cell(lut), "0,0");
    // The virtual source, v, stays in the tree between W0 and D, and the input appears once, so
    // the old chain was joined and not copied.
    EXPECT_EQ(r.trees(), "w.out(L94(W0(v(D(P0(u.in))))))") << "one sink, the wires above the stitched chain";
}

}  // namespace
}  // namespace p2c_lcell_router_test
