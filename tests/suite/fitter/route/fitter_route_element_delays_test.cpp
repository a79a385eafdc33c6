// The element delays the routing view keeps: read from a table by kind and variation step, they
// are the timing model's own element delays, rounded to picoseconds, for every kind and corner,
// and on a die every element's.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_fdi_data.h"
#include "fitter/route/fitter_route_element_delays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

ROUTE_DELAY model_delay(const FDI_TIMING_MODEL& model, DEV_ELEMENT_ENUM kind, DEV_GID gid) {
    const FDI_ELEMENT_DELAY d = model.get_element_delay(kind, gid);
    return {route_picoseconds(std::min(d.min_rise, d.min_fall)), route_picoseconds(std::max(d.max_rise, d.max_fall))};
}

// Data and clock kinds scale apart; a kind outside the catalogue, or outside the kinds' range, has
// no delay; the gids give steps across the whole range of variation, one near the top of the gids.
TEST(FitterRouteElementDelays, AreTheModelsElementDelaysRounded) {
    const DEV_ELEMENT_ENUM kinds[] = {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_LAB_RE,
                                      DEV_ELEMENT_GCLK,       DEV_ELEMENT_PMUX,      DEV_ELEMENT_CLK_BUFFER,
                                      DEV_ELEMENT_ENUM(280),  DEV_ELEMENT_INVALID,   DEV_ELEMENT_GENERIC,
                                      DEV_ELEMENT_ENUM(-3)};
    std::vector<DEV_GID> gids;
    for (DEV_GID gid = DEV_GID_ROUTING_BIT; gid < DEV_GID_ROUTING_BIT + 5000; gid += 7) gids.push_back(gid);
    gids.push_back(0xFFFFFFFEu);
    const DEV_DEVICE_ENUM device = dev_part_info(dev_find_part_by_name("KO804-6"))->device;
    for (const DEV_TIMING_MODEL_ENUM corner : {DEV_TIMING_MODEL_SLOW_900MV_100C, DEV_TIMING_MODEL_FAST_900MV_0C}) {
        const auto model = FDI_TIMING_MODEL::get_timing_model(device, 0, corner);
        const ROUTE_ELEMENT_DELAYS delays(*model);
        for (const DEV_ELEMENT_ENUM kind : kinds)
            for (const DEV_GID gid : gids)
                ASSERT_EQ(delays.of(kind, gid), model_delay(*model, kind, gid)) << "corner " << corner << ", kind " << kind << ", gid " << gid;
    }
}

// The view's delays are the slow-hot corner's.
TEST(FitterRouteElementDelays, ViewKeepsEachElementsModelDelay) {
    const std::shared_ptr<const DEV_DEVICE> device = ddb_create_device(dev_find_part_by_name("KO804-6"), 12, 10);
    const ROUTE_DEVICE view(device);
    const auto model = FDI_TIMING_MODEL::get_timing_model(device->get_basic_info()->get_device_enum(), DEV_DAT_TIMING_MODEL_SLOW,
                                                          DEV_TIMING_MODEL_SLOW_900MV_100C);
    for (uint32_t node = 0; node < view.size(); ++node)
        ASSERT_EQ(view.delay(node), model_delay(*model, view.element(node).get_element_enum(), dygr_gid_of_node(node))) << "node " << node;
}

}  // namespace
