// Zipi families and the per-device zipi answers.
#include "ddb/ddb_dev.h"
#include "kcl/kcl_zipi.h"

#include <gtest/gtest.h>

namespace {

TEST(KclZipi, ZipiFamiliesByBaseFamily) {
    const struct {
        int family;
        bool zipi;
    } cases[] = {{29, true}, {40, true}, {50, true}, {52, false}, {15, false}, {0, false}, {9999, false}};
    for (const auto& c : cases) EXPECT_EQ(ZIPI::is_zipi_family(c.family), c.zipi) << c.family;
}

// Builds a device from the first catalogue part of the family. The device info is checked for null
// before its family is read, and the catalogue must hold such a part because `device` is used
// right after the loop.
struct KclZipiUtil : ::testing::Test {
    KclZipiUtil() {
        for (const DEV_PART_INFO& part : dev_part_catalogue())
            if (dev_device_info(part.device) && dev_device_info(part.device)->family == DEV_FAMILY_OBDANA) {
                device = ddb_create_device(part.part, 6, 5);
                break;
            }
        route_info = device->get_die_info()->get_dygr_die_info()->get_route_info();
    }
    // Walks route graph 0 in node order and returns the first gid that is a zipi site and also of
    // the wanted kind. With no match it returns the illegal id, so a caller has to check the
    // result before using it.
    DEV_GID first_zipi_site(DEV_ELEMENT_ENUM kind) const {
        const DYGR_ROUTE_GRAPH* graph = route_info->get_route_graph(0);
        for (uint32_t node = 0; node < graph->get_num_elements(); ++node) {
            const DEV_GID gid = dygr_gid_of_node(node);
            if (route_info->is_zipi_site(gid) && route_info->get_dev_element_from_gid(gid) == kind) return gid;
        }
        return DEV_ILLEGAL_GLOBAL_ID;
    }
    // Owns the device; `route_info` is a plain pointer reached through it and is valid only while
    // this is held.
    std::shared_ptr<DEV_DEVICE> device;
    const DYGR_ROUTE_INFO* route_info = nullptr;
};

TEST_F(KclZipiUtil, ZipiTypesOfLocations) {
    const ZIPI::UTIL util(device.get());
    const DEV_GID leim = first_zipi_site(DEV_ELEMENT_LAB_RE);
    const DEV_GID wire = first_zipi_site(DEV_ELEMENT_WIRE_SHORT);
    ASSERT_NE(leim, DEV_ILLEGAL_GLOBAL_ID);
    ASSERT_NE(wire, DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(util.get_lab_zipi_type(int(leim)), ZIPI::LAB_ZIPI_LAB_RE);
    EXPECT_EQ(util.get_lab_zipi_type(int(wire)), ZIPI::LAB_ZIPI_WIRE);
    EXPECT_EQ(util.get_lab_zipi_type(-1), ZIPI::LAB_ZIPI_NONE);
    EXPECT_EQ(util.get_lab_zipi_type(3), ZIPI::LAB_ZIPI_NONE);
    EXPECT_TRUE(util.is_zipi(leim, route_info, nullptr));
    EXPECT_FALSE(util.is_zipi(3, route_info, nullptr));
    // Without a device even a gid that is a zipi site on the real device gets no type.
    EXPECT_EQ(ZIPI::UTIL(nullptr).get_lab_zipi_type(int(leim)), ZIPI::LAB_ZIPI_NONE);
}

TEST_F(KclZipiUtil, ClockElementsAboveTheTilePmuxes) {
    const ZIPI::UTIL util(device.get());
    const DEV_GID leim = first_zipi_site(DEV_ELEMENT_LAB_RE);
    const DYGR_ROUTE_ELEMENT* site = route_info->get_route_element(leim);
    // The last argument decides how far the search gets: with 0 it finds a PMUX at the site's own
    // x and y, while a SPINE is found with 10 and not with 0.
    const DEV_GID pmux = util.get_any_clk_re_gid_for_zipi(int(leim), {DEV_ELEMENT_PMUX}, 0);
    ASSERT_NE(pmux, DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(route_info->get_route_element(pmux)->get_x(), site->get_x());
    EXPECT_EQ(route_info->get_route_element(pmux)->get_y(), site->get_y());
    const DEV_GID spine = util.get_any_clk_re_gid_for_zipi(int(leim), {DEV_ELEMENT_SPINE}, 10);
    ASSERT_NE(spine, DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(route_info->get_dev_element_from_gid(spine), DEV_ELEMENT_SPINE);
    EXPECT_EQ(util.get_any_clk_re_gid_for_zipi(int(leim), {DEV_ELEMENT_SPINE}, 0), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(util.get_any_clk_re_gid_for_zipi(-1, {DEV_ELEMENT_SPINE}, 10), DEV_ILLEGAL_GLOBAL_ID);
}

}  // namespace
