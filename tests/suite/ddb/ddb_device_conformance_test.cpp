// Conformance of the generated devices: the routing graph is consistent and reachable from its
// drivers, global ids round-trip, every site port names a real routing element, and the resources
// the module relies on exist on every base family.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>

namespace {

// The base family is used only to name the test instance; the part name alone decides which device
// is built.
struct FAMILY_CASE {
    const char* part_name;
    DEV_FAMILY_ENUM base_family;
};

// One part for each base family; every TEST_P below runs once per row.
const FAMILY_CASE FAMILY_CASES[] = {
    {"KC911-16", DEV_FAMILY_CORVANE},
    {"KO804-6", DEV_FAMILY_OBDANA},
    {"KH840-6", DEV_FAMILY_HALVIK},
    {"KP885-12", DEV_FAMILY_PELKOR},
};

// Copies an iterator range into a vector, so that the tests can count the ids, search them and
// take the first. An empty range gives an empty vector.
std::vector<DEV_GID> gid_list(DYGR_GID_ITERATOR first, DYGR_GID_ITERATOR last) {
    std::vector<DEV_GID> gids;
    for (; first != last; ++first) gids.push_back(*first);
    return gids;
}

// A plain linear search, called for each edge of the graph; it suits the short fanin and fanout
// lists it is given.
bool contains(const std::vector<DEV_GID>& gids, DEV_GID gid) { return std::find(gids.begin(), gids.end(), gid) != gids.end(); }

// Builds a new device for each test and family and keeps shortcuts into it.
class DEVICE_CONFORMANCE : public ::testing::TestWithParam<FAMILY_CASE> {
protected:
    void SetUp() override {
        device = ddb_create_device(dev_find_part_by_name(GetParam().part_name));
        die = device->get_die_info()->get_dygr_die_info();
        route = die->get_route_info();
        // All the tests work on routing graph 0, and the node ids in them are positions in this
        // graph.
        graph = route->get_route_graph(0);
        place = die->get_place_info();
    }
    std::vector<DEV_GID> fanins(DEV_GID gid) const { return gid_list(route->begin_fanin_gids(gid), route->end_fanin_gids(gid)); }
    std::vector<DEV_GID> fanouts(DEV_GID gid) const {
        return gid_list(route->begin_fanout_gids(gid), route->end_fanout_gids(gid));
    }

    // The raw pointers below are reached through this device and are used only while the fixture
    // holds it.
    std::shared_ptr<DEV_DEVICE> device;
    DYGR_DIE_INFO* die = nullptr;
    DYGR_ROUTE_INFO* route = nullptr;
    const DYGR_ROUTE_GRAPH* graph = nullptr;
    DYGR_PLACE_INFO* place = nullptr;
};

TEST_P(DEVICE_CONFORMANCE, FaninAndFanoutListsAgree) {
    // Both directions are needed. The first inner loop finds a fanin without the matching fanout,
    // the second a fanout without the matching fanin; either kind of gap alone would slip past the
    // other loop.
    for (uint32_t id = 0; id < graph->get_num_elements(); ++id) {
        const DEV_GID gid = route->get_global_id(0, id);
        for (DEV_GID driver : fanins(gid)) ASSERT_TRUE(contains(fanouts(driver), gid)) << route->get_gid_name(gid);
        for (DEV_GID sink : fanouts(gid)) ASSERT_TRUE(contains(fanins(sink), gid)) << route->get_gid_name(gid);
    }
}

// Only block outputs, periphery ports, I/O chain heads and PLL outputs drive without being driven,
// and a walk forward from them reaches every routing element.
TEST_P(DEVICE_CONFORMANCE, EveryElementIsReachableFromTheDrivers) {
    // The kinds that may lack fanins. An element of another kind without a driver stops the test
    // with its name, before the walk begins.
    const std::set<DEV_ELEMENT_ENUM> driver_kinds = {DEV_ELEMENT_LAB_RE,      DEV_ELEMENT_BLOCK_OUTPUT,
                                                     DEV_ELEMENT_PERIPH_PORT, DEV_ELEMENT_PERIPH_TEST_PORT,
                                                     DEV_ELEMENT_IO_CHAIN,    DEV_ELEMENT_PLL_OUTPUT};
    std::vector<bool> reached(graph->get_num_elements(), false);
    std::deque<uint32_t> queue;
    for (uint32_t id = 0; id < graph->get_num_elements(); ++id) {
        const DYGR_ROUTE_ELEMENT* element = graph->get_dygr_route_element(id);
        if (element->get_fanin_size() > 0) continue;
        ASSERT_TRUE(driver_kinds.count(element->get_element_enum())) << route->get_gid_name(route->get_global_id(0, id));
        // Elements are marked when they are queued, not when they are taken out, so each enters
        // the queue at most once and the walk ends even where the graph has loops.
        reached[id] = true;
        queue.push_back(id);
    }
    while (!queue.empty()) {
        const DYGR_ROUTE_ELEMENT* element = graph->get_dygr_route_element(queue.front());
        queue.pop_front();
        for (uint32_t i = 0; i < element->get_fanout_size(); ++i) {
            // Fanouts are global ids, while the marks are indexed by node id, so each is converted
            // first.
            const uint32_t next = route->get_node_id(0, element->get_fanout_incl_purely_redundant_edges(i));
            if (!reached[next]) {
                reached[next] = true;
                queue.push_back(next);
            }
        }
    }
    EXPECT_EQ(std::count(reached.begin(), reached.end(), false), 0);
}

// A router needs the fabric connected from any one cell: from a single LAB output every short
// wire, every LAB cell input and every block input of the core is reachable.
TEST_P(DEVICE_CONFORMANCE, OneLabOutputReachesEveryCoreInput) {
    // The walk starts from a single node, the "combout" port of slot 0 in tile (1, 1), unlike the
    // test above, which starts from all the drivers at once.
    const DEV_GID block = place->get_location_gid(1, 1, 0);
    const uint32_t start = route->get_node_id(0, place->get_port_gid(block, BLC_PORT_TYPE_OUTPUT, "combout"));
    std::vector<bool> reached(graph->get_num_elements(), false);
    std::deque<uint32_t> queue = {start};
    reached[start] = true;
    while (!queue.empty()) {
        const DYGR_ROUTE_ELEMENT* element = graph->get_dygr_route_element(queue.front());
        queue.pop_front();
        for (uint32_t i = 0; i < element->get_fanout_size(); ++i) {
            const uint32_t next = route->get_node_id(0, element->get_fanout_incl_purely_redundant_edges(i));
            if (reached[next]) continue;
            reached[next] = true;
            queue.push_back(next);
        }
    }
    // A clock gate's input takes only the global clocks, which the fabric does not drive.
    const auto fed_only_by_globals = [&](const DYGR_ROUTE_ELEMENT& element) {
        // Without this check an input with no fanins would fall through the loop and count as fed
        // by globals, which would excuse it from having to be reached.
        if (element.get_fanin_size() == 0) return false;
        for (uint32_t i = 0; i < element.get_fanin_size(); ++i) {
            const DYGR_ROUTE_ELEMENT* driver = graph->get_dygr_route_element(uint32_t(route->get_node_id(0, element.get_fanin(i))));
            if (driver->get_element_enum() != DEV_ELEMENT_GCLK) return false;
        }
        return true;
    };
    for (uint32_t id = 0; id < graph->get_num_elements(); ++id) {
        const DYGR_ROUTE_ELEMENT* element = graph->get_dygr_route_element(id);
        const DEV_ELEMENT_ENUM kind = element->get_element_enum();
        // The first and last columns are left out for block inputs: with 12 columns, only x from 1
        // to 10 counts as core.
        const bool core = element->get_x() > 0 && element->get_x() < place->get_num_cols() - 1;
        // Cell inputs must be reached wherever they are, while a block input has to be in the core
        // and have some driver other than a global clock.
        const bool input = kind == DEV_ELEMENT_CELL_INPUT || (kind == DEV_ELEMENT_BLOCK_INPUT && core && !fed_only_by_globals(*element));
        if (kind == DEV_ELEMENT_WIRE_SHORT || input) {
            ASSERT_TRUE(reached[id]) << route->get_gid_name(route->get_global_id(0, id));
        }
    }
}

TEST_P(DEVICE_CONFORMANCE, GlobalIdsAndNodeIdsRoundTrip) {
    for (uint32_t id = 0; id < graph->get_num_elements(); ++id) {
        const DEV_GID gid = route->get_global_id(0, id);
        // A routing element's global id is its node id with the top bit set, so node 5 is
        // 0x80000005. Place block ids count from 0, and the bit keeps the two ranges apart.
        ASSERT_EQ(gid, id | 0x80000000u);
        ASSERT_EQ(route->get_node_id(0, gid), int(id));
        // The third way to the id goes through the element's own route node, so the description
        // stored in the element has to lead back to it.
        ASSERT_EQ(route->get_gid(graph->get_dygr_route_element(id)->get_route_node()), gid);
    }
    // Ids that stand for nothing map to fixed values: a node past the end or a graph without
    // elements gives DEV_ILLEGAL_GLOBAL_ID, and an illegal global id gives -1.
    EXPECT_EQ(route->get_global_id(0, graph->get_num_elements()), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(route->get_node_id(0, DEV_ILLEGAL_GLOBAL_ID), -1);
    EXPECT_EQ(route->get_global_id(2, 0), DEV_ILLEGAL_GLOBAL_ID);
}

TEST_P(DEVICE_CONFORMANCE, SitePortsNameRoutingElementsAndLocationsRoundTrip) {
    // Guards the loop, which would pass untested on a die without place blocks.
    ASSERT_FALSE(place->get_place_blocks().empty());
    for (const DYGR_PLACE_BLOCK& block : place->get_place_blocks()) {
        // The three coordinates identify one block; two blocks in the same slot could not both get
        // their own id back.
        ASSERT_EQ(place->get_location_gid(block.get_x(), block.get_y(), block.get_z()), block.get_gid());
        for (const DYGR_BLOCK_PORT port : place->get_ports(block.get_gid())) {
            ASSERT_NE(route->get_route_element(port.gid), nullptr) << port.name;
            // Looking a port up by type and name must give the id listed for it, so within a block
            // no two ports with different ids may share both.
            EXPECT_EQ(route->get_block_icd_port_gid(block.get_gid(), port.type, port.name), port.gid);
        }
    }
}

// Register packing finds a buffer's register site by its tile and clock region: each I/O buffer
// has exactly one register site of its direction at its tile in its clock region (attribute 162).
TEST_P(DEVICE_CONFORMANCE, EachIoBufferHasOneRegisterSiteInItsClockRegion) {
    int buffers = 0;
    for (const DYGR_PLACE_BLOCK& buffer : place->get_place_blocks()) {
        const DEV_ELEMENT_ENUM kind = buffer.get_element_enum();
        if (kind != DEV_ELEMENT_IO_IBUF && kind != DEV_ELEMENT_IO_OBUF) continue;
        ++buffers;
        // The direction is kept: an input buffer looks for an input register site, an output
        // buffer for an output one.
        const DEV_ELEMENT_ENUM register_kind = kind == DEV_ELEMENT_IO_IBUF ? DEV_ELEMENT_IO_IREG : DEV_ELEMENT_IO_OREG;
        const int region = place->get_attribute(buffer.get_gid(), DYGR_PLACE_ATTRIBUTE_CLOCK_REGION);
        // Each comparison adds 0 or 1. Only tile, kind and clock region take part and the slot
        // does not, so two register sites of one direction in the same region of a tile would
        // count as 2 and fail.
        int matches = 0;
        for (DEV_GID gid : place->get_place_block_gids(buffer.get_x(), buffer.get_y()))
            matches += place->get_place_block(gid)->get_element_enum() == register_kind &&
                       place->get_attribute(gid, DYGR_PLACE_ATTRIBUTE_CLOCK_REGION) == region;
        EXPECT_EQ(matches, 1) << "buffer at " << buffer.get_x() << "," << buffer.get_y() << "," << buffer.get_z();
    }
    // Shows that the die has buffers at all, since the loop skips every other kind of block.
    EXPECT_GT(buffers, 0);
}

TEST_P(DEVICE_CONFORMANCE, ZipiSitesOfEachKindExist) {
    for (DEV_ELEMENT_ENUM kind : {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_LAB_RE}) {
        const std::vector<DEV_GID> gids = DYGR_ROUTE_INFO::gids(route, kind);
        // any_of is false for an empty list, so this also fails when the die has no element of the
        // kind.
        EXPECT_TRUE(std::any_of(gids.begin(), gids.end(), [&](DEV_GID gid) { return route->is_zipi_site(gid); })) << kind;
    }
}

TEST_P(DEVICE_CONFORMANCE, FanoutLimitsAndElementClassesAreDescribed) {
    const DEV_BASIC_INFO* basic = device->get_basic_info();
    for (DEV_ELEMENT_ENUM kind : {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_LAB_RE}) {
        const DEV_ELEMENT_DESC* desc = basic->get_element_by_enum(kind);
        ASSERT_NE(desc, nullptr);
        // Whether the descriptor has the value is asked before the value is read.
        EXPECT_TRUE(desc->is_valid_int_enum(DEV_ELEMENT_DESC_INT_FANOUT_LIMIT));
        EXPECT_GT(desc->get_int_data(DEV_ELEMENT_DESC_INT_FANOUT_LIMIT), 0);
    }
    // The element class is required of every element of the graph, not only of the three kinds
    // above.
    for (uint32_t id = 0; id < graph->get_num_elements(); ++id)
        ASSERT_TRUE(die->get_element_desc(route->get_global_id(0, id))->is_valid_int_enum(DEV_ELEMENT_DESC_INT_CLASS));
}

// Walks against the edges' direction ask for an edge's type with the far element first: every
// edge answers with one type whichever way it is asked.
TEST_P(DEVICE_CONFORMANCE, AnEdgeHasOneTypeWhicheverWayItIsAsked) {
    for (uint32_t id = 0; id < graph->get_num_elements(); ++id) {
        const DEV_GID gid = route->get_global_id(0, id);
        for (DEV_GID sink : fanouts(gid)) {
            // The edge is asked for twice with its ends exchanged, sink first the second time.
            // DYGR_GRAPH_TYPE_NONE is ruled out first, because two answers of NONE would agree as
            // well.
            const DYGR_GRAPH_TYPE type = route->get_top_level_graph_from_edge(gid, sink, DEV_ELEMENT_INVALID);
            ASSERT_NE(type, DYGR_GRAPH_TYPE_NONE) << route->get_gid_name(gid) << " -> " << route->get_gid_name(sink);
            ASSERT_EQ(route->get_top_level_graph_from_edge(sink, gid, DEV_ELEMENT_INVALID), type)
                << route->get_gid_name(gid) << " -> " << route->get_gid_name(sink);
        }
    }
}

// Each periphery port reaches the core fabric through a chain of one to twelve single-input,
// single-output hops outside the fabric.
TEST_P(DEVICE_CONFORMANCE, PeripheryPortsHaveDedicatedChainsIntoTheFabric) {
    int ports = 0;
    for (DEV_GID port : DYGR_ROUTE_INFO::gids(route, DEV_ELEMENT_PERIPH_PORT)) {
        // A port with fanouts sends signals into the core and is followed forward. A port without
        // them receives from the core and is followed back along its fanins.
        const bool core_bound = !fanouts(port).empty();
        DEV_GID current = port;
        int hops = 0;
        // Walks from the port towards the fabric until it meets an edge of type CRF, the first
        // that belongs to the fabric. A dead end fails the test.
        for (;;) {
            const std::vector<DEV_GID> next = core_bound ? fanouts(current) : fanins(current);
            ASSERT_FALSE(next.empty());
            // The next element lies behind the current one on a backward walk, so the two are
            // exchanged to name the edge with its driver first.
            const DEV_GID from = core_bound ? current : next.front(), to = core_bound ? next.front() : current;
            // The fabric edge is tested before the size, since the element at the end of a chain
            // may have several neighbours in the fabric. For a port followed by two chain elements
            // and then a fabric edge, the loop leaves here with hops at 2.
            if (route->get_top_level_graph_from_edge(from, to, DEV_ELEMENT_INVALID) == DYGR_GRAPH_TYPE_CRF) break;
            ASSERT_EQ(next.size(), 1u);
            ASSERT_EQ(route->get_top_level_graph_from_edge(from, to, DEV_ELEMENT_INVALID), DYGR_GRAPH_TYPE_PERIPHERY);
            current = next.front();
            ++hops;
        }
        // The fabric edge itself is not counted, so a port wired straight into the fabric has 0
        // hops and fails.
        EXPECT_GE(hops, 1);
        EXPECT_LE(hops, DYGR_LAYOUT::MAX_CHAIN_HOPS);
        ++ports;
    }
    EXPECT_GT(ports, 0);
}

// Each instance is named after the number of its base family. Googletest wants these names to be
// unique, so a second part of the same family in FAMILY_CASES would need another naming rule.
INSTANTIATE_TEST_SUITE_P(BaseFamilies, DEVICE_CONFORMANCE, ::testing::ValuesIn(FAMILY_CASES),
                         [](const auto& info) { return std::to_string(int(info.param.base_family)); });

}  // namespace
