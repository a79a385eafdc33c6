// Port maps of placed periphery blocks and their fixed routing: each pin mapped once with both
// map types, each mapped chain written once into the chip routing.
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "fitter/fitcc/fitter_u2b2_port_maps.h"
#include "fitter_route_fixture.h"

#include <iterator>
#include <vector>

namespace {

// Places one periphery block on a test device, maps its pins and writes their fixed routing, then
// follows the routing tree in both directions. Mapping fills `port_maps` through the bundle, and
// the routing step turns the mapped pins into chains in `routing`, so mapping has to come first.
// Both steps are run twice to show that repeating them adds nothing. The bundle refers to the
// fixture's netlist, port maps and device, and is unloaded before the device goes.
struct FitterU2b2PortMaps : ROUTE_DEVICE_FIXTURE {
    void SetUp() override {
        // The base fixture has to run first: it provides the device that the die lookup and the
        // placement below rely on.
        ROUTE_DEVICE_FIXTURE::SetUp();
        const DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
        // Passing `port_maps` here is what lets the tests read the mappings that
        // `fitcc_map_device_pins` makes through the bundle.
        bundle = DBCM_BUNDLE_SINGLETON::load_bundle(die, &netlist, &port_maps);
        routing.attach_atom_netlist(&netlist);
        routing.attach_route_info(die->get_route_info());
        // A UIB on the periphery row's first block site driving a register, and a register
        // driving the UIB.
        uib = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_UIB, true);
        netlist.add_node(uib);
        uib->set_location_index(static_cast<int32_t>(device->place_info().get_location_gid(1, 0, 0)));
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
        netlist.add_node(reg);
        netlist.connect(reg->get_input_term_by_type(DB_PORT_D), out());
        netlist.connect(in(), reg->get_output_term_by_type(DB_OPORT_REGOUT));
    }
    void TearDown() override {
        // Reverse order of the setup: the bundle was loaded for the device's die, so it is let go
        // before the base fixture tears down.
        DBCM_BUNDLE_SINGLETON::unload_bundle();
        ROUTE_DEVICE_FIXTURE::TearDown();
    }
    CDB_ATOM_OTERM* out() const { return uib->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, 0); }
    CDB_ATOM_ITERM* in() const { return uib->get_input_term_by_type(DB_PORT_PERIPH_DIN, 0); }
    // Node ids from the terminal's node up to its root.
    std::vector<uint32_t> wires_above(int32_t node) const {
        std::vector<uint32_t> wires;
        // The starting node itself is left out, and nodes that are not wires, such as a virtual
        // source, are skipped. The result runs from the terminal upwards, against the signal's
        // direction.
        for (int32_t up = routing.parent_node(node); up != CDB_RE_NONE; up = routing.parent_node(up))
            if (cdb_re_is_wire_element(routing.nodes[up].value)) wires.push_back(dygr_node_of_gid(routing.nodes[up].value));
        return wires;
    }

    CDB_ATOM_NETLIST netlist{"top"};
    U2B2_PORT_MAP_DB port_maps;
    CDB_RE_ROUTING routing;
    DBCM_BUNDLE* bundle = nullptr;
    CDB_ATOM_NODE* uib = nullptr;
};

TEST_F(FitterU2b2PortMaps, EachPinIsMappedOnceWithBothTypes) {
    // Pins are counted once each, although every one is stored under both the logical and the
    // physical type.
    EXPECT_EQ(fitcc_map_device_pins(*uib, *bundle), 8u) << "four data inputs and four data outputs";
    EXPECT_EQ(fitcc_map_device_pins(*uib, *bundle), 0u) << "a second call adds nothing";
    const DEV_GID site = device->place_info().get_location_gid(1, 0, 0);
    for (U2B2_PORT_MAP_TYPE_ENUM type : {U2B2_PORT_MAP_TYPE_LOGICAL, U2B2_PORT_MAP_TYPE_PHYSICAL}) {
        const U2B2_PORT_MAP_DB::RANGE stores = port_maps.get(CDB_ATOM_LOGICAL_PORT(out()), type);
        // Exactly one entry per type, even though the mapping has already run twice.
        ASSERT_EQ(std::distance(stores.begin(), stores.end()), 1) << type;
        EXPECT_EQ(stores.begin()->instance_id, uint32_t(bundle->get_device()->get_instance_of_place_block(site)));
        EXPECT_STREQ(KSYM::from_value(stores.begin()->port_name).cname(), "dout0");
        EXPECT_EQ(stores.begin()->port_gid, device->place_info().get_port_gid(site, BLC_PORT_TYPE_OUTPUT, "dout0"));
    }
    // This atom is never given a location, so no device pins can be found for it and the count is
    // 0.
    CDB_ATOM_NODE* unplaced = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_ESRAM, true);
    netlist.add_node(unplaced);
    EXPECT_EQ(fitcc_map_device_pins(*unplaced, *bundle), 0u);
}

TEST_F(FitterU2b2PortMaps, FixedRoutingHoldsEachMappedChainOnce) {
    fitcc_map_device_pins(*uib, *bundle);
    fitcc_write_periphery_fixed_routing(*uib, *bundle, routing);
    // The size after the first write is the reference; a repeated chain would raise it.
    const uint32_t nodes = routing.live_count();
    fitcc_write_periphery_fixed_routing(*uib, *bundle, routing);
    EXPECT_EQ(routing.live_count(), nodes) << "a second call adds nothing";
    // Checked before the walks below, which follow parent and child links and depend on these
    // being sound.
    ASSERT_TRUE(routing.is_consistent()) << routing.consistency_problem();

    // The output: source, port, then the chain until the fabric.
    const int32_t source = routing.term_node(out(), CDB_ATOM_LOGICAL_PORT(out()));
    ASSERT_NE(source, CDB_RE_NONE);
    std::vector<uint32_t> chain;
    // Goes down by first children from below the source, so the list starts at the port and is
    // already in signal order.
    for (int32_t node = routing.first_child_node(source); node != CDB_RE_NONE; node = routing.first_child_node(node))
        chain.push_back(dygr_node_of_gid(routing.nodes[node].value));
    const DEV_GID site = device->place_info().get_location_gid(1, 0, 0);
    // The port and at least one wire after it; a single node would leave no connection to check.
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain.front(), dygr_node_of_gid(device->place_info().get_port_gid(site, BLC_PORT_TYPE_OUTPUT, "dout0")));
    expect_connected(chain);

    // The input: a virtual source, the chain from the fabric side, the port, the sink.
    const int32_t sink = routing.iterm_node(in());
    ASSERT_NE(sink, CDB_RE_NONE);
    std::vector<uint32_t> above = wires_above(sink);
    // The port is the wire nearest the sink, so it comes first in a list that runs upwards.
    EXPECT_EQ(above.front(), dygr_node_of_gid(device->place_info().get_port_gid(site, BLC_PORT_TYPE_INPUT, "din0")));
    // Turned round so that the wires run from the fabric to the port, the same signal order as the
    // output chain above.
    std::vector<uint32_t> downwards(above.rbegin(), above.rend());
    expect_connected(downwards);
    int32_t root = sink;
    while (routing.parent_node(root) != CDB_RE_NONE) root = routing.parent_node(root);
    // The root is a real node in the tree but carries no routing element, which marks the virtual
    // source.
    EXPECT_EQ(routing.nodes[root].value, CDB_RE_NONE) << "under a virtual source";
}

}  // namespace
