#pragma once
// A small generated device made current for the placer and router tests, with helpers to find
// site ports and to check routed paths against the routing graph.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/route/fitter_route_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
