// Clock nets on the clock network: two clocks, each through its clock buffer, reach every
// register's clock input over clock elements alone, share none of them, and a register's clock
// delay follows where it is placed.
#include "db/db_cdb_mgr.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter/route/fitter_route_chip.h"
#include "fitter/route/fitter_route_segments.h"
#include "fitter/route/fitter_route_terminals.h"
#include "fitter_route_fixture.h"
#include "project/project_netlist_builder.h"
#include "pti/tsm_pti_delays.h"
#include "tsm/tsm_tdb_model.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int CLOCKS = 2;
constexpr int STAGES = 6;
constexpr int ZIPI_STAGE = 2;

bool on_clock_network(const ROUTE_DEVICE& device, uint32_t node) {
    switch (device.element(node).get_element_enum()) {
        case DEV_ELEMENT_GCLK:
        case DEV_ELEMENT_RCLK:
        case DEV_ELEMENT_PCLK:
        case DEV_ELEMENT_ICLK:
        case DEV_ELEMENT_SPINE:
        case DEV_ELEMENT_ROW_CLOCK:
        case DEV_ELEMENT_PMUX: return true;
        default: return false;
    }
}

class FitterRouteClock : public ROUTE_DEVICE_FIXTURE {
protected:
    // Per clock: a pin through a clock buffer that clocks a shift register from a data pin, one of
    // whose stages is a zipi register.
    void SetUp() override {
        ROUTE_DEVICE_FIXTURE::SetUp();
        design = project_new_design("two_clocks", 52);
        PROJECT_NETLIST_BUILDER b(design->netlist.get());
        uint32_t pin = 0;
        for (int c = 0; c < CLOCKS; ++c) {
            CDB_ATOM_NODE* clock_pin = b.input_pin(project_indexed_name("clk_pin", c), pin++);
            CDB_ATOM_NODE* buffer = b.clock_buffer(project_indexed_name("clk", c), out(clock_pin));
            buffers.push_back(buffer);
            CDB_ATOM_OTERM* data = out(b.input_pin(project_indexed_name("din", c), pin++));
            for (int s = 0; s < STAGES; ++s) {
                CDB_ATOM_NODE* stage = b.reg("c" + std::to_string(c) + "_stage" + std::to_string(s), data, out(buffer));
                if (s == ZIPI_STAGE) stage->add_setting(CDB_SETTING_REGISTER_ZIPI);
                registers.push_back(stage);
                data = out(stage);
            }
        }
        chip = std::make_unique<CDB_CHIP_DB_ENTRY>(52);
        chip->set_atom_netlist(design->netlist.get());
        PLACER placer(device, *design->netlist);
        ASSERT_TRUE(placer.place()) << placer.problem();
    }

    void route_legally() {
        const ROUTE_CHIP_RESULT result = route_chip(*chip, "test", false);
        ASSERT_TRUE(result.legal) << result.unrouted << " unrouted, " << result.congested_nets << " congested";
    }

    const CDB_ATOM_ITERM* clock_input(const CDB_ATOM_NODE* reg) const { return reg->get_input_term_by_type(DB_PORT_CLK); }

    // The routed delay of the register's clock input, as the delay annotator gives it.
    TDB_4_DELAYS clock_delay(const CDB_ATOM_NODE* reg) const {
        TDB_4_DELAYS delays{};
        EXPECT_TRUE(PTI_CORNER_DELAYS(TDB_TIMING_MODEL::get_list_of_timing_models(0).front())
                        .routed_delay(*chip->get_routing(), clock_input(reg), delays));
        return delays;
    }

    std::unique_ptr<PROJECT_DESIGN> design;
    std::unique_ptr<CDB_CHIP_DB_ENTRY> chip;
    std::vector<CDB_ATOM_NODE*> buffers;
    std::vector<CDB_ATOM_NODE*> registers;
};

TEST_F(FitterRouteClock, ClockInputsAreReachedOverTheClockNetworkAloneAndNoClockElementIsShared) {
    for (const CDB_ATOM_NODE* buffer : buffers) {
        const DYGR_PLACE_BLOCK* site = device->place_info().get_place_block(DEV_GID(buffer->get_location_index()));
        ASSERT_NE(site, nullptr) << buffer->get_instance_name() << " is not placed";
        EXPECT_EQ(site->get_element_enum(), DEV_ELEMENT_CLK_BUFFER);
    }
    route_legally();
    for (const CDB_ATOM_NODE* reg : registers)
        EXPECT_NE(chip->get_routing()->get_first_iterm_route_id(clock_input(reg)), CDB_RE_NONE)
            << reg->get_instance_name() << ": clock input without a routing node";

    std::vector<std::set<uint32_t>> clock_elements(CLOCKS);
    for (const ROUTE_SEGMENT& segment : read_route_segments(*chip->get_routing())) {
        for (int c = 0; c < CLOCKS; ++c) {
            if (segment.source != out(buffers[size_t(c)])) continue;
            EXPECT_EQ(segment.sinks.size(), size_t(STAGES));
            for (const ROUTE_TREE_NODE& node : segment.elements) {
                EXPECT_TRUE(on_clock_network(*device, node.node)) << "clock " << c << " leaves the clock network at " << node.node;
                clock_elements[size_t(c)].insert(node.node);
            }
            EXPECT_EQ(device->element(segment.elements.front().node).get_element_enum(), DEV_ELEMENT_GCLK);
        }
    }
    for (uint32_t node : clock_elements[0]) EXPECT_FALSE(clock_elements[1].count(node)) << "element " << node << " shared";
    // A zipi register takes its clock at the pmux that clocks its site.
    const CDB_ATOM_NODE* zipi = registers[ZIPI_STAGE];
    const auto site = route_node_of_location(*device, zipi->get_location_index());
    const auto pmux = route_sink_node(*device, clock_input(zipi));
    ASSERT_TRUE(site && pmux);
    EXPECT_EQ(device->element(*pmux).get_element_enum(), DEV_ELEMENT_PMUX);
    EXPECT_TRUE(has_edge(*pmux, *site));
}

// Moving a register to a LAB of another sector moves its clock input to another branch of the
// clock tree, and its clock delay with it.
TEST_F(FitterRouteClock, ClockDelayFollowsThePlacement) {
    route_legally();
    CDB_ATOM_NODE* moved = registers[0];
    const TDB_4_DELAYS before = clock_delay(moved);
    const DYGR_PLACE_INFO& place = device->place_info();
    const int sector = place.get_attribute(DEV_GID(moved->get_location_index()), DYGR_PLACE_ATTRIBUTE_CLOCK_REGION);

    std::set<std::pair<int, int>> used_tiles;
    for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        const DYGR_XY tile = placement_tile(*device, atom->get_location_index());
        used_tiles.insert({tile.x, tile.y});
    }
    DEV_GID target = DEV_ILLEGAL_GLOBAL_ID;
    for (const DYGR_PLACE_BLOCK& block : place.get_place_blocks()) {
        const bool free_lab = !used_tiles.count({block.get_x(), block.get_y()}) && !device->is_forbidden_site(block.get_gid());
        if (block.get_element_enum() != DEV_ELEMENT_FF || !free_lab ||
            place.get_attribute(block.get_gid(), DYGR_PLACE_ATTRIBUTE_CLOCK_REGION) == sector)
            continue;
        target = block.get_gid();
        break;
    }
    ASSERT_NE(target, DEV_ILLEGAL_GLOBAL_ID);
    moved->set_location_index(int32_t(target));
    ASSERT_TRUE(placement_violations(*device, *design->netlist, {}).empty());
    route_legally();

    EXPECT_NE(clock_delay(moved), before);
    const auto pmux = route_sink_node(*device, clock_input(moved));
    ASSERT_TRUE(pmux);
    const int32_t sink = chip->get_routing()->get_first_iterm_route_id(clock_input(moved));
    ASSERT_NE(sink, CDB_RE_NONE);
    const int32_t above = chip->get_routing()->nodes[size_t(sink)].parent;
    EXPECT_EQ(chip->get_routing()->nodes[size_t(above)].value, cdb_re_wire_element(dygr_gid_of_node(*pmux)))
        << "the clock reaches the register's new pmux";
}

// On a family-50 die a zipi register on a LEIM of an MLAB tile takes its clock at the zipi clock
// select of the tile's LAB routing block, which the route reaches from a pmux through one of the
// tile's LAB clock lines; one on a wire of that tile, or on a LEIM of a LAB tile, at its pmux. The
// registers drive nothing: a LEIM reaches only the cells of its own LAB.
TEST(FitterRouteZipiClock, AnMlabZipiSiteIsClockedThroughALabClockLine) {
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name("KH840-6"), 14, 12));
    const std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    const std::unique_ptr<PROJECT_DESIGN> design = project_new_design("zipi_clocks", 50);
    PROJECT_NETLIST_BUILDER b(design->netlist.get());
    CDB_ATOM_NODE* buffer = b.clock_buffer("clk", out(b.input_pin("clk_pin", 0)));
    const struct {
        const char* name;
        DEV_ELEMENT_ENUM site;  // the zipi site: element 1 of its kind at tile (x, 2)
        int x;
        std::vector<DEV_ELEMENT_ENUM> route_up;  // the clock route's elements above the register, to its pmux
    } cases[] = {
        {"mlab_leim", DEV_ELEMENT_LAB_RE, 2, {DEV_ELEMENT_LAB_RE, DEV_ELEMENT_LAB_RE, DEV_ELEMENT_PMUX}},
        {"mlab_wire", DEV_ELEMENT_WIRE_SHORT, 2, {DEV_ELEMENT_PMUX}},
        {"lab_leim", DEV_ELEMENT_LAB_RE, 1, {DEV_ELEMENT_PMUX}},
    };
    std::vector<CDB_ATOM_NODE*> zipis;
    for (const auto& c : cases) {
        CDB_ATOM_NODE* reg = b.reg(c.name, out(b.input_pin(std::string(c.name) + "_d", uint32_t(zipis.size() + 1))), out(buffer));
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        zipis.push_back(reg);
    }
    CDB_CHIP_DB_ENTRY chip(50);
    chip.set_atom_netlist(design->netlist.get());
    PLACER placer(device, *design->netlist);
    ASSERT_TRUE(placer.place()) << placer.problem();
    const DYGR_ROUTE_GRAPH& graph = *device->route_info().get_route_graph(DYGR_GRAPH_TYPE_ALL);
    for (size_t i = 0; i < zipis.size(); ++i) {
        const int64_t leim = graph.find_node(DYGR_ROUTE_NODE(cases[i].site, cases[i].x, 2, 1));
        ASSERT_GE(leim, 0);
        zipis[i]->set_location_index(int32_t(dygr_gid_of_node(uint32_t(leim))));
    }
    ASSERT_TRUE(placement_violations(*device, *design->netlist, {}).empty());
    ASSERT_TRUE(route_chip(chip, "test", false).legal);

    const CDB_RE_ROUTING& routing = *chip.get_routing();
    for (size_t i = 0; i < zipis.size(); ++i) {
        std::vector<DEV_ELEMENT_ENUM> up;
        int32_t node = routing.get_first_iterm_route_id(zipis[i]->get_input_term_by_type(DB_PORT_CLK));
        ASSERT_NE(node, CDB_RE_NONE) << cases[i].name;
        for (node = routing.parent_node(node); node != CDB_RE_NONE && (up.empty() || up.back() != DEV_ELEMENT_PMUX);
             node = routing.parent_node(node))
            up.push_back(device->route_info().get_dev_element_from_gid(DEV_GID(routing.nodes[size_t(node)].value)));
        EXPECT_EQ(up, cases[i].route_up) << cases[i].name;
    }
    DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace
