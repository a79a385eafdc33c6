#pragma once
// A small generated device made current for the placer and router tests, with helpers to find
// site ports and to check routed paths against the routing graph; and devices on dies assembled
// by hand, for the smallest graph that shows a routing rule.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dev_fanout_limits.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "fitter/route/fitter_route_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The first atom of the netlist (walked through its hierarchy) with this instance name; a test
// failure and null when there is none.
inline CDB_ATOM_NODE* atom_named(CDB_ATOM_NETLIST& netlist, const std::string& name) {
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        if (atom->get_instance_name() == name) return atom;
    ADD_FAILURE() << "no atom " << name;
    return nullptr;
}

// A new atom of the type with this instance name, added to the netlist.
inline CDB_ATOM_NODE* add_named_atom(CDB_ATOM_NETLIST& netlist, CDB_ATOM_TYPE type, const std::string& name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    netlist.add_node(atom);
    return atom;
}

class ROUTE_DEVICE_FIXTURE : public testing::Test {
protected:
    void SetUp() override { make_current(12, 10); }
    void TearDown() override { DMGR_UTILITY::set_current_device(nullptr); }

    void make_current(int width, int height) {
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name("KO804-6"), width, height));
        device = ROUTE_DEVICE::of_current_device();
    }

    // The node of a port of the first site of the kind at tile (x, y) and sub-location z.
    uint32_t site_port(int x, int y, int z, BLC_PORT_TYPE type, const std::string& name) const {
        const DEV_GID block = device->place_info().get_location_gid(x, y, z);
        const DEV_GID gid = device->place_info().get_port_gid(block, type, name);
        EXPECT_NE(gid, DEV_ILLEGAL_GLOBAL_ID) << name << " at " << x << "," << y << "," << z;
        return dygr_node_of_gid(gid);
    }
    uint32_t lcell_output(int x, int y, int z = 0) const { return site_port(x, y, z, BLC_PORT_TYPE_OUTPUT, "combout"); }
    uint32_t lcell_input(int x, int y, int z = 0) const { return site_port(x, y, z, BLC_PORT_TYPE_INPUT, "dataa"); }

    bool has_edge(uint32_t from, uint32_t to) const {
        const DYGR_ROUTE_ELEMENT& e = device->element(from);
        for (uint32_t i = 0; i < e.get_fanout_size(); ++i)
            if (dygr_node_of_gid(e.get_fanout_incl_purely_redundant_edges(i)) == to) return true;
        return false;
    }
    // Every step of the path is an edge of the graph.
    void expect_connected(const std::vector<uint32_t>& path) const {
        for (size_t i = 1; i < path.size(); ++i) EXPECT_TRUE(has_edge(path[i - 1], path[i])) << "step " << i;
    }
    ROUTE_DELAY delay_of(const std::vector<uint32_t>& path) const {
        ROUTE_DELAY sum;
        for (uint32_t node : path) sum += device->delay(node);
        return sum;
    }

    std::shared_ptr<const ROUTE_DEVICE> device;
};

// A die of one tile: its elements (node id = position) and the edges between them.
struct TEST_DIE {
    std::vector<DEV_ELEMENT_ENUM> elements;
    std::vector<std::pair<uint32_t, uint32_t>> edges;
};

// A device of the part on a die assembled by hand, described as the generator describes its
// family's devices: the catalogue's limit of each kind and the family's own limits.
inline std::shared_ptr<const ROUTE_DEVICE> hand_built_route_device(const char* part, const TEST_DIE& die) {
    const DEV_PART_ENUM part_enum = dev_find_part_by_name(part);
    const DEV_FAMILY_ENUM base_family =
        DEV_FAMILY_MANAGER().get_base_family_enum(dev_device_info(dev_part_info(part_enum)->device)->family);
    DYGR_ROUTE_GRAPH_BUILDER graph;
    for (size_t i = 0; i < die.elements.size(); ++i) graph.add_element(die.elements[i], 0, 0, static_cast<int>(i));
    for (const auto& [from, to] : die.edges) graph.add_edge(from, to, DYGR_GRAPH_TYPE_CRF);
    auto descs = std::make_shared<std::vector<DEV_ELEMENT_DESC>>();
    for (DEV_ELEMENT_ENUM kind : {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_LAB_RE}) {
        DEV_ELEMENT_DESC& desc = descs->emplace_back(kind);
        desc.set_int_data(DEV_ELEMENT_DESC_INT_FANOUT_LIMIT, *dev_element_kind_info(kind)->fanout_limit);
        dev_add_family_fanout_limits(base_family, desc);
    }
    std::unique_ptr<DYGR_PLACE_INFO> place = DYGR_PLACE_INFO_BUILDER(1, 1).build();
    auto route = std::make_unique<DYGR_ROUTE_INFO>(graph.build(), place.get(), base_family,
                                                   std::vector<DYGR_TILE_KIND>{DYGR_TILE_KIND::LAB});
    auto die_info = std::make_unique<DYGR_DIE_INFO>(std::move(place), std::move(route), descs, std::vector<DEV_GID>{});
    return std::make_shared<const ROUTE_DEVICE>(ddb_make_device(part_enum, std::move(die_info), descs));
}
