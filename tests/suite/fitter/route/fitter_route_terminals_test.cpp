// Where terminals meet the routing: which connections the routing must carry (the others are made
// inside cells and chains), and the pins of a zipi register locked on a register site.
#include "db/db_cut.h"
#include "fitter/route/fitter_route_terminals.h"
#include "fitter_route_fixture.h"
#include "project/project_netlist_builder.h"

#include <string>

namespace {

class FitterRouteTerminals : public ROUTE_DEVICE_FIXTURE {};

// Builds one chain of atoms, an input pin through a register and two LUTs to an output pin, so
// that a single netlist holds both connections made inside the device and ones left to the
// routing. Each row of the table names a connection by its sink; the driver is looked up from
// that.
TEST_F(FitterRouteTerminals, OnlyConnectionsTheDeviceDoesNotMakeNeedTheRouting) {
    auto design = project_new_design("terminals", 52);
    CDB_ATOM_NETLIST& netlist = *design->netlist;
    PROJECT_NETLIST_BUILDER b(&netlist);
    CDB_ATOM_NODE* in = b.input_pin("din", 0);
    CDB_ATOM_NODE* clock = b.clock_buffer("clk", out(b.input_pin("clk_in", 1)));
    CDB_ATOM_NODE* packed = b.reg("packed", out(in), out(clock));
    // This element places the register in the input side of the I/O, so its data input is expected
    // to need no routing while its clock still does.
    packed->set_default_dev_element(DEV_ELEMENT_IO_IREG);
    CDB_ATOM_NODE* first = b.lut("first", std::vector<CDB_ATOM_OTERM*>{out(packed), netlist.get_gnd_oterm()}, 0x8);
    // The carry ports are added by hand on both LUTs, and must exist before the connect call below
    // looks up the carry output by its type.
    first->add_oterm(DB_OPORT_CARRY_OUT);
    CDB_ATOM_NODE* second = b.lut("second", std::vector<CDB_ATOM_OTERM*>{out(first)}, 0x1);
    second->add_iterm(DB_PORT_CARRY_IN);
    b.connect(second, DB_PORT_CARRY_IN, first->get_output_term_by_type(DB_OPORT_CARRY_OUT));
    CDB_ATOM_NODE* pad = b.output_pin("dout", 2, out(second));
    const auto source_of = [](const CDB_ATOM_ITERM* sink) { return sink->get_source(CDB_TRAVERSE_HIERARCHY); };
    const CDB_ATOM_NODE* ibuf = in;
    // The input pin helper returned the buffer, but the output pin helper returned the pad, so the
    // output buffer is found by walking back from the pad's input.
    const CDB_ATOM_NODE* obuf = source_of(pad->get_input_term_by_type(DB_PORT_PAD_IN))->get_my_node();
    const struct {
        const char* what;
        const CDB_ATOM_ITERM* sink;
        bool routed;
    } cases[] = {
        {"a port into its pad", source_of(ibuf->get_input_term_by_type(DB_PORT_DATAA))->get_my_node()->get_input_term_by_type(DB_PORT_PAD_IN), false},
        {"a pad into its input buffer", ibuf->get_input_term_by_type(DB_PORT_DATAA), false},
        {"an input buffer into the register packed with it", packed->get_input_term_by_type(DB_PORT_D), false},
        {"a clock into a packed register", packed->get_input_term_by_type(DB_PORT_CLK), true},
        {"an input pin into its clock buffer", clock->get_input_term_by_type(DB_PORT_DATAA), true},
        {"a register into a LUT", first->get_input_term_by_type(DB_PORT_DATAA), true},
        {"a tie-off", first->get_input_term_by_type(DB_PORT_DATAB), false},
        {"a carry chain", second->get_input_term_by_type(DB_PORT_CARRY_IN), false},
        {"a LUT into an output buffer", obuf->get_input_term_by_type(DB_PORT_DATAA), true},
        {"an output buffer into its pad", pad->get_input_term_by_type(DB_PORT_PAD_IN), false},
    };
    // The driver is asserted first, since a sink left unconnected would hand the function under
    // test a null source.
    for (const auto& c : cases) {
        ASSERT_NE(source_of(c.sink), nullptr) << c.what;
        EXPECT_EQ(route_is_routed_connection(source_of(c.sink), c.sink), c.routed) << c.what;
    }
}

// A zipi register that sits on a register site (placed and locked there before the placer ran)
// reaches the routing through the site's pins, as any register there does.
TEST_F(FitterRouteTerminals, AZipiRegisterOnARegisterSiteTakesTheSitesPins) {
    // The register has neither data nor clock net, so the expected nodes below follow from its
    // site alone.
    CDB_ATOM_NETLIST netlist("top");
    PROJECT_NETLIST_BUILDER b(&netlist);
    CDB_ATOM_NODE* reg = b.reg("zipi", nullptr, nullptr);
    reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
    // Without this check a setting that failed to mark the register would leave an ordinary one
    // under test, and the expectations could pass for the wrong reason.
    ASSERT_TRUE(CUT_ATOM_UTIL::is_zipi_marked_reg(reg));
    const DYGR_PLACE_BLOCK* site = nullptr;
    // Takes the first register site in the list; later matches are passed over because site is
    // already set.
    for (const DYGR_PLACE_BLOCK& block : device->place_info().get_place_blocks())
        if (block.get_element_enum() == DEV_ELEMENT_FF && !site) site = &block;
    ASSERT_NE(site, nullptr);
    // The location index is the site's gid, and it is set before any lookup of the pins below.
    reg->set_location_index(int32_t(site->get_gid()));
    const int x = site->get_x(), y = site->get_y(), z = site->get_z();
    EXPECT_EQ(route_sink_node(*device, reg->get_input_term_by_type(DB_PORT_D)), site_port(x, y, z, BLC_PORT_TYPE_INPUT, "d"));
    EXPECT_EQ(route_sink_node(*device, reg->get_input_term_by_type(DB_PORT_CLK)), site_port(x, y, z, BLC_PORT_TYPE_INPUT, "clk"));
    const std::optional<ROUTE_SOURCE> source = route_source_node(*device, out(reg));
    ASSERT_TRUE(source);
    EXPECT_EQ(*source, (ROUTE_SOURCE{site_port(x, y, z, BLC_PORT_TYPE_OUTPUT, "q"), true}));
}

}  // namespace
