// Clock pins: the device's clock-capable pads are those whose input buffer drives a clock
// buffer's input; the pins that clock registers through a clock buffer are placed on them, and
// their nets reach the clock buffers in one hop.
#include "db/db_cdb_mgr.h"
#include "fitter/fmain/fitter_clock_pins.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter/route/fitter_route_chip.h"
#include "fitter/route/fitter_route_segments.h"
#include "fitter/route/fitter_route_terminals.h"
#include "fitter_route_fixture.h"
#include "project/project_netlist_builder.h"

#include <set>
#include <tuple>

namespace {

class FitterClockPins : public ROUTE_DEVICE_FIXTURE {};

std::set<std::tuple<int, int, int>> pad_positions(const ROUTE_DEVICE& device, const std::vector<DEV_GID>& sites) {
    std::set<std::tuple<int, int, int>> at;
    for (DEV_GID site : sites) {
        const DYGR_PLACE_BLOCK* block = device.place_info().get_place_block(site);
        at.insert({block->get_x(), block->get_y(), block->get_z()});
    }
    return at;
}

// The first pad of the middle I/O tile on either side feeds the clock buffers.
TEST_F(FitterClockPins, TheClockCapablePadsAreTheFirstPadsOfTheMiddleIoTiles) {
    for (const auto& [width, height] : {std::pair{12, 10}, std::pair{30, 41}}) {
        make_current(width, height);
        const std::set<std::tuple<int, int, int>> expected = {{0, height / 2, 0}, {width - 1, height / 2, 0}};
        EXPECT_EQ(pad_positions(*device, clock_capable_pads(*device)), expected) << width << " x " << height;
    }
}

// Two clock pins, each through a clock buffer, beside data pins: placed, the clock pins take the
// clock-capable pads and reach their buffers through one routing hop.
TEST_F(FitterClockPins, ClockPinsArePlacedOnClockCapablePadsAndFeedTheirBuffersDirectly) {
    auto design = project_new_design("clock_pins", 52);
    PROJECT_NETLIST_BUILDER b(design->netlist.get());
    uint32_t pin = 0;
    CDB_ATOM_OTERM* data = out(b.input_pin("din", pin++));
    std::vector<CDB_ATOM_NODE*> clock_pads;
    for (int c = 0; c < 2; ++c) {
        CDB_ATOM_NODE* clock_pin = b.input_pin(project_indexed_name("clk", c), pin++);
        CDB_ATOM_NODE* buffer = b.clock_buffer(project_indexed_name("clk_buf", c), out(clock_pin));
        data = out(b.reg(project_indexed_name("r", c), data, out(buffer)));
        clock_pads.push_back(clock_pin->get_input_term_by_type(DB_PORT_DATAA)->get_source(CDB_TRAVERSE_THIS_NETLIST)->get_my_node());
    }
    b.output_pin("dout", pin++, data);
    EXPECT_EQ(clock_pin_pads(*design->netlist), clock_pads);

    PLACER placer(device, *design->netlist);
    placer.set_region_of(placement_with_clock_pin_regions(*device, *design->netlist, {}));
    ASSERT_TRUE(placer.place()) << placer.problem();
    std::vector<DEV_GID> placed;
    for (const CDB_ATOM_NODE* pad : clock_pads) placed.push_back(DEV_GID(pad->get_location_index()));
    EXPECT_EQ(pad_positions(*device, placed), pad_positions(*device, clock_capable_pads(*device)));

    CDB_CHIP_DB_ENTRY chip(52);
    chip.set_atom_netlist(design->netlist.get());
    const ROUTE_CHIP_RESULT result = route_chip(chip, "test", false);
    ASSERT_TRUE(result.legal) << result.unrouted << " unrouted";
    for (const ROUTE_SEGMENT& segment : read_route_segments(*chip.get_routing())) {
        if (!segment.source->get_my_node()->is_io_ibuf() || segment.sinks.size() != 1 ||
            !segment.sinks.front()->get_my_node()->is_clkbuf())
            continue;
        EXPECT_EQ(segment.elements.size(), 2u) << "the buffer's output element, then the clock buffer's input";
    }
}

}  // namespace
