// Whether a connection exists in the routing and may be re-routed, and the route ids above a
// sink, on hand-routed connections of a small device.
#include "tavro_ir_utils_fixture.h"

#include "db/db_cdb_atom_factory.h"
#include "db/db_cut.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Checks when a sink counts as routed, when its connection may be re-routed, and which route ids
// lie above it. The helpers add atoms to the fixture's netlist, connect them and write routes wire
// by wire into the chip's routing; the utilities then answer from that netlist and routing. SetUp
// replaces the device, and the wires and route info used later come from the new one. Registers
// placed on a wire take another path: their location alone makes them routed, without a call to
// route. Atoms and routes pile up within a test, since the helpers only add to the one design.
class TavroIrUtilsRouting : public TAVRO_IR_UTILS_FIXTURE {
protected:
    // A die tall enough for two DSP blocks in a column, the upper one fed by a cascade.
    void SetUp() override {
        // The base SetUp comes first because it prepares the netlist and chip that the lines below
        // adapt to another device.
        TAVRO_IR_UTILS_FIXTURE::SetUp();
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name("KO804-6"), 6, 8));
        // The route info must be fetched again after the device change. The routing is attached to
        // the same object, so that wire numbers mean the same to the helpers, the routing and the
        // utilities.
        route_info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
        chip.get_routing()->attach_route_info(route_info);
        source = reg("source", nullptr);
    }

    uint32_t short_wire(size_t n) const { return wire(DEV_ELEMENT_WIRE_SHORT, n); }
    // The atom needs at least one input, since the first element is dereferenced without a check.
    CDB_ATOM_ITERM* first_input(const CDB_ATOM_NODE* atom) const { return *atom->iterms().begin(); }

    // A two-input LUT fed by the driver on both inputs; its DATAA.
    CDB_ATOM_ITERM* lut_sink(const std::string& name, CDB_ATOM_OTERM* driver) {
        // Both inputs hang on the same driver, but callers route only the DATAA returned here.
        return lut(name, {driver, driver})->get_input_term_by_type(DB_PORT_DATAA);
    }
    CDB_ATOM_ITERM* routed_lut_sink(const std::string& name) {
        CDB_ATOM_ITERM* sink = lut_sink(name, out(source));
        route(out(source), sink, {short_wire(0)});
        return sink;
    }
    // An atom of the type with its standard terminals, its first input fed by the source and
    // routed through a short wire.
    CDB_ATOM_ITERM* routed_sink_of_type(CDB_ATOM_TYPE type) {
        // The argument true creates the standard terminals, which first_input relies on.
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name("kind");
        netlist.add_node(atom);
        return routed_input(first_input(atom));
    }
    CDB_ATOM_ITERM* routed_input(CDB_ATOM_ITERM* sink) {
        // The logical connection is made before the route, so netlist and routing agree on the
        // driver.
        netlist.connect(sink, out(source));
        route(out(source), sink, {short_wire(1)});
        return sink;
    }
    // A register on the routing element of a short wire, fed by the source (or the driver given).
    CDB_ATOM_NODE* zipi_register(const std::string& name) { return zipi_register_fed_by(name, out(source)); }
    CDB_ATOM_NODE* zipi_register_fed_by(const std::string& name, CDB_ATOM_OTERM* driver) {
        CDB_ATOM_NODE* z = reg(name, driver);
        // The setting and a location on a wire element together put the register on the routing.
        // Every register made here gets the same short wire 2, so the registers of a ring share a
        // location.
        z->add_setting(CDB_SETTING_REGISTER_ZIPI);
        z->set_location_index(cdb_re_wire_element(dygr_gid_of_node(short_wire(2))));
        return z;
    }
    // Registers on routing in a ring, each feeding the next and the last the first; the first's
    // data input.
    CDB_ATOM_ITERM* zipi_ring(const std::vector<std::string>& names) {
        // With {"z1", "z2"}, z1 starts undriven, z2 is fed by z1, and the closing connect feeds z1
        // from z2. With one name, front and back are the same register, which then feeds itself.
        // The list must not be empty.
        std::vector<CDB_ATOM_NODE*> ring;
        for (const std::string& name : names)
            ring.push_back(zipi_register_fed_by(name, ring.empty() ? nullptr : out(ring.back())));
        b.connect(ring.front(), DB_PORT_D, out(ring.back()));
        return ring.front()->get_input_term_by_type(DB_PORT_D);
    }
    // A DSP cascade input (its fan-ins are all dedicated links).
    uint32_t chain_input() const {
        // The call to at(0) throws if the die has no such element, so a wrong device fails here
        // and not later in a route.
        return dygr_node_of_gid(DYGR_ROUTE_INFO::gids(route_info, DEV_ELEMENT_DSP_CHAIN_IN).at(0));
    }
    // A routing element without fan-in (a block output).
    uint32_t element_without_fanin() const {
        // An empty range, with begin equal to end, means that nothing in the fabric can drive the
        // element.
        for (DEV_GID gid : DYGR_ROUTE_INFO::gids(route_info, DEV_ELEMENT_BLOCK_OUTPUT))
            if (route_info->begin_fanin_gids(gid) == route_info->end_fanin_gids(gid)) return dygr_node_of_gid(gid);
        // The failure is recorded but the function carries on and returns node 0, so later
        // messages of the same test may only be a consequence.
        ADD_FAILURE() << "every block output has a fan-in";
        return 0;
    }
    // A child netlist under the blackbox "box" whose input port 0 feeds a two-input LUT ("inner")
    // and a wire LUT ("wire_in"); the box's input is driven by the given driver.
    CDB_ATOM_NETLIST* child_under_box(CDB_ATOM_OTERM* driver) {
        // The input port exists before the blackbox is created over the child, so the box has a
        // boundary input to connect at the end.
        CDB_ATOM_NETLIST* child = netlist.create_owned_netlist("child");
        CDB_ATOM_NODE* port = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "p");
        PROJECT_NETLIST_BUILDER inside(child);
        // Mask 0x8 is an AND of two inputs, real logic. Mask 0b10 on a single input gives 0 for 0
        // and 1 for 1, so that LUT only passes its input on.
        inside.lut("inner", std::vector<CDB_ATOM_OTERM*>{out(port), out(port)}, 0x8);
        inside.lut("wire_in", std::vector<CDB_ATOM_OTERM*>{out(port)}, 0b10);
        CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(&netlist, child, "box");
        b.connect(box, DB_PORT_BOUNDARY_IN, driver);
        return child;
    }
    CDB_ATOM_ITERM* child_sink(const CDB_ATOM_NETLIST* child, const char* name) {
        // Searches the child by instance name; an unknown name gives null, which the callers do
        // not expect.
        for (auto it = child->begin_raw_node_list(); it != child->end_raw_node_list(); ++it)
            if ((*it)->get_instance_name() == name) return (*it)->get_input_term_by_type(DB_PORT_DATAA);
        return nullptr;
    }

    // The common driver of the sinks, created in SetUp once the new device is in place.
    CDB_ATOM_NODE* source = nullptr;
};

TEST_F(TavroIrUtilsRouting, ConnectionsInTheRoutingAndTheirReroutability) {
    struct CASE {
        const char* name;
        // A function and not a terminal, so that the atoms of a case are created when the loop
        // reaches it and not while the table is built.
        std::function<CDB_ATOM_ITERM*()> make;
        bool has_routing;
        std::optional<bool> reroutable;  // asked only where has_iterm_routing holds
    };
    const CASE cases[] = {
        {"global iterm (fed by a clock buffer)",
         [this] { return source->get_input_term_by_type(DB_PORT_CLK); }, false, {}},
        {"routed iterm, its wire fed by the fabric", [this] { return routed_lut_sink("l"); },
         true, true},
        {"unrouted iterm", [this] { return lut_sink("l", out(source)); }, false, {}},
        {"register on a wire with fan-out",
         [this] {
             // The LUT behind the register makes the difference: the same register without
             // fan-out, in a ring or feeding just an output pin is not re-routable.
             CDB_ATOM_NODE* z = zipi_register("z");
             lut_sink("after", out(z));
             return z->get_input_term_by_type(DB_PORT_D);
         },
         true, true},
        {"register on a wire without fan-out",
         [this] { return zipi_register("z")->get_input_term_by_type(DB_PORT_D); }, true, false},
        {"register on a wire feeding itself", [this] { return zipi_ring({"z"}); }, true, false},
        {"registers on wires feeding each other", [this] { return zipi_ring({"z1", "z2"}); }, true, false},
        {"register on a wire feeding an output pin",
         [this] {
             CDB_ATOM_NODE* z = zipi_register("z");
             b.output_pin("o", 0, out(z));
             return z->get_input_term_by_type(DB_PORT_D);
         },
         true, false},
        {"routing node without parent",
         [this] {
             CDB_ATOM_ITERM* sink = routed_lut_sink("l");
             CDB_RE_ROUTING& routing = *chip.get_routing();
             const int32_t node = routing.iterm_node(sink);
             // The link is cut from both sides, the parent's child list and the sink's parent
             // index. The parent must be looked up before the index is cleared. The sink keeps its
             // own routing node, so it still counts as routed.
             CDB_RE_NODE& parent = routing.nodes[routing.nodes[node].parent];
             parent.first_child = parent.last_child = CDB_RE_NONE;
             routing.nodes[node].parent = CDB_RE_NONE;
             return sink;
         },
         true, true},
        {"parent without fan-in",
         [this] {
             CDB_ATOM_ITERM* sink = lut_sink("l", out(source));
             // The only wire of this route has no fan-in, so there is no other way to reach it and
             // the answer is no.
             route(out(source), sink, {element_without_fanin()});
             return sink;
         },
         true, false},
        {"sink on the DSP cascade, every fan-in dedicated",
         [this] {
             CDB_ATOM_NODE* mac = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_MAC, true);
             netlist.add_node(mac);
             CDB_ATOM_ITERM* sink = first_input(mac);
             netlist.connect(sink, out(source));
             // The element does have fan-ins, but all are dedicated links, which offer no choice
             // of route.
             route(out(source), sink, {chain_input()});
             return sink;
         },
         true, false},
        {"unmodifiable atom rescued by a modifiable driver",
         [this] {
             CDB_ATOM_NETLIST* child = child_under_box(out(source));
             // Only the child is locked. The driver lies in the top netlist, which stays
             // modifiable, and that is enough for a yes.
             child->set_modifiable(false);
             CDB_ATOM_ITERM* sink = child_sink(child, "inner");
             route(out(source), sink, {short_wire(0)});
             return sink;
         },
         true, true},
        {"unmodifiable atom fed inside its netlist",
         [this] {
             // Here the driver is "inner" itself, so both ends lie in the locked child and no
             // modifiable side is left.
             CDB_ATOM_NETLIST* child = child_under_box(out(source));
             CDB_ATOM_NODE* inner = child_sink(child, "inner")->get_my_node();
             CDB_ATOM_ITERM* sink = PROJECT_NETLIST_BUILDER(child)
                                        .lut("second", std::vector<CDB_ATOM_OTERM*>{out(inner), out(inner)}, 0x8)
                                        ->get_input_term_by_type(DB_PORT_DATAA);
             child->set_modifiable(false);
             route(out(inner), sink, {short_wire(0)});
             return sink;
         },
         true, false},
        {"partial-reconfiguration input wire LUT, modifiable driver",
         [this] {
             CDB_ATOM_ITERM* sink = child_sink(child_under_box(out(source)), "wire_in");
             route(out(source), sink, {short_wire(0)});
             return sink;
         },
         true, true},
        {"partial-reconfiguration input wire LUT fed by an output wire LUT",
         [this] {
             // A pass-through LUT that drives an output port of the top netlist as well as the
             // box. With such a LUT on the driving side the answer turns to no, unlike the
             // previous case, where a register drives.
             CDB_ATOM_NODE* wire_out = b.lut("wire_out", std::vector<CDB_ATOM_OTERM*>{out(source)}, 0b10);
             CDB_ATOM_NODE* port = cdb_create_port(&netlist, CDB_ATOM_TYPE_PORT_OUT, 7, "po");
             netlist.connect(first_input(port), out(wire_out));
             CDB_ATOM_ITERM* sink = child_sink(child_under_box(out(wire_out)), "wire_in");
             route(out(wire_out), sink, {short_wire(0)});
             return sink;
         },
         true, false},
    };
    // Each case adds its own atoms and nets to the one design.
    for (const CASE& c : cases) {
        CDB_ATOM_ITERM* iterm = c.make();
        // The utilities are built anew after each case has changed the design.
        const TAVRO_IR_UTILS utils = make_utils();
        EXPECT_EQ(utils.has_iterm_routing(iterm), c.has_routing) << c.name;
        // This tests whether an expectation is present, not whether it is true: an expected false
        // still enters the branch, and the star reads the value.
        if (c.reroutable) {
            EXPECT_EQ(utils.is_iterm_reroutable(iterm), *c.reroutable) << c.name;
        }
    }
}

TEST_F(TavroIrUtilsRouting, SinksOutsideTheCoreFabricAreNotReroutable) {
    // Built once, before the sinks exist; the checks below show that it sees routes added later.
    const TAVRO_IR_UTILS utils = make_utils();
    // A LUT sink driven by the same source is re-routable, so the refusals below come from the
    // kind of atom.
    ASSERT_TRUE(utils.is_iterm_reroutable(routed_lut_sink("baseline")));
    const CDB_ATOM_TYPE kinds[] = {CDB_ATOM_TYPE_IO_PAD, CDB_ATOM_TYPE_IO_IBUF, CDB_ATOM_TYPE_IO_OBUF,
                                   CDB_ATOM_TYPE_CLKBUF, CDB_ATOM_TYPE_IOPLL};
    for (CDB_ATOM_TYPE kind : kinds) {
        CDB_ATOM_ITERM* sink = routed_sink_of_type(kind);
        // Routing is asserted first, so that a no from the next check cannot simply mean an
        // unrouted sink.
        ASSERT_TRUE(utils.has_iterm_routing(sink)) << cdb_atom_type_name(kind);
        EXPECT_FALSE(utils.is_iterm_reroutable(sink)) << cdb_atom_type_name(kind);
    }
    CDB_ATOM_ITERM* port_sink = routed_input(first_input(cdb_create_port(&netlist, CDB_ATOM_TYPE_PORT_OUT, 3, "po")));
    EXPECT_FALSE(utils.is_iterm_reroutable(port_sink)) << "port";
    CDB_ATOM_NETLIST* child = netlist.create_owned_netlist("child");
    // The port gives the blackbox its input terminal; without it first_input would have nothing to
    // return.
    cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "p");
    CDB_ATOM_ITERM* box_sink = routed_input(first_input(cdb_create_blackbox(&netlist, child, "box")));
    EXPECT_FALSE(utils.is_iterm_reroutable(box_sink)) << "blackbox";
}

TEST_F(TavroIrUtilsRouting, RouteIdsAboveASinkAreTheGlobalIdsRightAboveIt) {
    CDB_ATOM_ITERM* sink = lut_sink("l", out(source));
    const TAVRO_IR_UTILS utils = make_utils();
    EXPECT_EQ(utils.get_iterm_virtual_route_id(sink), -1) << "no routing";
    EXPECT_EQ(utils.get_outer_virtual_route_id(sink), -1);

    // The wires are listed from the source to the sink: source, 3, 4, 5, sink. The inner id is
    // therefore that of wire 5 and the outer one that of wire 3.
    route(out(source), sink, {short_wire(3), short_wire(4), short_wire(5)});
    const int above = cdb_re_wire_element(dygr_gid_of_node(short_wire(5)));
    const int outermost = cdb_re_wire_element(dygr_gid_of_node(short_wire(3)));
    EXPECT_EQ(utils.get_iterm_virtual_route_id(sink), above);
    EXPECT_EQ(utils.get_outer_virtual_route_id(sink), outermost) << "the run ends at the source's port node";

    CDB_ATOM_ITERM* direct = lut_sink("d", out(source));
    // An empty wire list hangs the sink directly under the source's port node. The sink is routed,
    // yet there is no wire to name, so both ids are -1 as for an unrouted sink.
    route(out(source), direct, {});
    EXPECT_EQ(utils.get_iterm_virtual_route_id(direct), -1) << "parent is a port node";
    EXPECT_EQ(utils.get_outer_virtual_route_id(direct), -1);
}

}  // namespace
