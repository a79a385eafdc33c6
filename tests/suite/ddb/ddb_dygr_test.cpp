// The routing graph, placement grid, clock regions, names, pads and blacklists of a generated die.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_layout.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Checks that the different views a die gives of itself agree: routing edges against fanin and
// fanout lists, names against indices, blocks against their grid, and element data against counted
// sites. Most tests build a DIE, pick an element by kind with find or first, and walk its edges to
// compare what several queries say. A gid with DEV_GID_ROUTING_BIT set names a routing element,
// and one without it a placement block. Other tests feed the place and graph builders by hand, to
// check the limits of a record or a device of three elements. Many expected numbers, such as a 14
// x 12 grid, hold for a part's default size.
struct DIE {
    explicit DIE(const char* part_name, int width = 0, int height = 0) {
        const DEV_PART_ENUM part = dev_find_part_by_name(part_name);
        // A width of 0 selects the overload without a size, whatever height was passed, so a test
        // that wants its own size must give a width.
        device = width ? ddb_create_device(part, width, height) : ddb_create_device(part);
        die = device->get_die_info()->get_dygr_die_info();
        route = die->get_route_info();
        graph = route->get_route_graph(0);
        place = die->get_place_info();
    }
    // The first element of a kind whose index satisfies the predicate.
    template <typename PREDICATE>
    DEV_GID find(DEV_ELEMENT_ENUM kind, PREDICATE predicate) const {
        // The scan is linear and stops at the first match, so which element a test gets depends on
        // the order of the ids.
        for (DEV_GID gid : DYGR_ROUTE_INFO::gids(route, kind))
            if (predicate(*route->get_route_element(gid))) return gid;
        // No match gives the illegal id; the clock tree test reads it as the sign that a die lacks
        // a whole kind.
        return DEV_ILLEGAL_GLOBAL_ID;
    }
    DEV_GID first(DEV_ELEMENT_ENUM kind) const {
        return find(kind, [](const DYGR_ROUTE_ELEMENT&) { return true; });
    }
    // Real fanouts come first and purely redundant ones after them, so an i below
    // get_fanout_size() is a real edge.
    DEV_GID fanout(DEV_GID gid, uint32_t i) const { return route->get_route_element(gid)->get_fanout_incl_purely_redundant_edges(i); }

    // The raw pointers below are all taken from this device, so the struct holds a share of it for
    // as long as they are used.
    std::shared_ptr<DEV_DEVICE> device;
    DYGR_DIE_INFO* die;
    DYGR_ROUTE_INFO* route;
    const DYGR_ROUTE_GRAPH* graph;
    DYGR_PLACE_INFO* place;
};

// Picks one driver for each kind of graph and asks for the type of a pair of elements, in the
// edge's direction, against it, and where no edge joins the two.
TEST(DdbRouteGraph, EdgesBelongToTheirTopLevelGraphs) {
    const DIE d("KO804-6");
    const DEV_GID wire = d.first(DEV_ELEMENT_WIRE_SHORT);
    // A LAB's clock pmux, which drives the LAB's clock lines (a pad's drives only its registers).
    const DEV_GID pmux = d.find(DEV_ELEMENT_PMUX, [](const DYGR_ROUTE_ELEMENT& e) { return e.get_fanout_size() > 0; });
    const DEV_GID chain_in = d.first(DEV_ELEMENT_DSP_CHAIN_IN);
    const DEV_GID port = d.first(DEV_ELEMENT_PERIPH_PORT);
    ASSERT_NE(chain_in, DEV_ILLEGAL_GLOBAL_ID);
    // The chain input is found from its sink side, so its driver is taken from the fanin list; the
    // ASSERT before it keeps an illegal id from being walked.
    const DEV_GID chain_driver = *d.route->begin_fanin_gids(chain_in);
    // The clock network's elements lie in no tile's run of ids: their edges are kept aside.
    const DEV_GID row_clock = d.first(DEV_ELEMENT_ROW_CLOCK);
    // The index size - 1 is the last real fanout, so this case looks at the far end of the row
    // while the wire, pmux and port cases look at its start.
    const DEV_GID row_clock_last = d.fanout(row_clock, d.route->get_route_element(row_clock)->get_fanout_size() - 1);
    struct CASE {
        DEV_GID from;
        DEV_GID to;
        DYGR_GRAPH_TYPE expected;
    };
    const CASE cases[] = {
        {wire, d.fanout(wire, 0), DYGR_GRAPH_TYPE_CRF},
        {pmux, d.fanout(pmux, 0), DYGR_GRAPH_TYPE_CLOCK},
        {row_clock, row_clock_last, DYGR_GRAPH_TYPE_CLOCK},
        {row_clock_last, row_clock, DYGR_GRAPH_TYPE_CLOCK},  // asked against the edge's direction
        {chain_driver, chain_in, DYGR_GRAPH_TYPE_DEDICATED},
        {port, d.fanout(port, 0), DYGR_GRAPH_TYPE_PERIPHERY},
        {d.fanout(wire, 0), wire, DYGR_GRAPH_TYPE_CRF},
        {chain_in, port, DYGR_GRAPH_TYPE_NONE},  // not joined
        {wire, DEV_ILLEGAL_GLOBAL_ID, DYGR_GRAPH_TYPE_NONE},
    };
    // The names of both ends are streamed into the message, because all rows share this one
    // expectation.
    for (const CASE& c : cases)
        EXPECT_EQ(d.route->get_top_level_graph_from_edge(c.from, c.to, DEV_ELEMENT_INVALID), c.expected)
            << d.route->get_gid_name(c.from) << " -> " << d.route->get_gid_name(c.to);
    // Node ids (bit 31 clear) name the same edge.
    EXPECT_EQ(d.route->get_top_level_graph_from_edge(wire & 0x7fffffff, d.fanout(wire, 0) & 0x7fffffff, DEV_ELEMENT_INVALID),
              DYGR_GRAPH_TYPE_CRF);
}

// The edge type of a driver and a node is that of the first position of the node in the driver's
// row, on a die wide enough for edges kept aside in many blocks of the aside index; a pair without
// an edge has none.
TEST(DdbRouteGraph, EdgeTypeIsThatOfTheNodesFirstPlaceInTheRow) {
    const DIE d("KH840-6", 40, 8);
    // Without an edge kept aside the loop below would still pass, but would say nothing about the
    // aside index.
    ASSERT_GT(d.graph->fanout_rows().kept_aside(), 0u) << "the die keeps no edge aside";
    for (uint32_t driver = 0; driver < d.graph->get_num_elements(); ++driver) {
        const DYGR_ROUTE_ELEMENT* element = d.graph->get_dygr_route_element(driver);
        // An id may have no element behind it, and such a driver has no row to compare.
        if (!element) continue;
        const uint32_t size = element->get_fanout_size_incl_purely_redundant_edges();
        // This plain scan is the reference for the graph's own lookup. If a row names a node at
        // positions 2 and 5, the type at position 2 is the expected one for both.
        const auto first_type = [&](uint32_t node) {
            for (uint32_t i = 0; i < size; ++i)
                if (dygr_node_of_gid(element->get_fanout_incl_purely_redundant_edges(i)) == node) return element->get_fanout_graph_type(i);
            return DYGR_GRAPH_TYPE_NONE;
        };
        // Each position is asked for, repeated nodes included, so a lookup that found a later copy
        // with another type would fail here.
        for (uint32_t i = 0; i < size; ++i) {
            const uint32_t node = dygr_node_of_gid(element->get_fanout_incl_purely_redundant_edges(i));
            ASSERT_EQ(d.graph->get_edge_graph_type(driver, node), first_type(node)) << driver << " -> " << node;
        }
        // A driver paired with itself asks about a pair that need not be in the row; when it is
        // not, the scan runs out and expects DYGR_GRAPH_TYPE_NONE.
        ASSERT_EQ(d.graph->get_edge_graph_type(driver, driver), first_type(driver)) << driver;
    }
}

// LAB outputs carry one purely redundant edge after their real fanouts; it is not a driver of its
// target.
TEST(DdbRouteGraph, PurelyRedundantEdgesFollowTheRealOnes) {
    const DIE d("KO804-6");
    EXPECT_TRUE(d.graph->has_purely_redundant_edges());
    // The first LAB output stands for its window; the counts that follow need an element whose row
    // ends in exactly one redundant edge.
    const DEV_GID output = d.find(DEV_ELEMENT_LAB_RE, [](const auto& e) { return e.get_index() == DYGR_LAYOUT::LAB_OUTPUT_FIRST; });
    const DYGR_ROUTE_ELEMENT* element = d.route->get_route_element(output);
    ASSERT_EQ(element->get_fanout_size_incl_purely_redundant_edges(), element->get_fanout_size() + 1);
    // The real fanouts take the indices 0 to get_fanout_size() - 1, so the size itself is the
    // index of the redundant edge.
    const DEV_GID redundant = element->get_fanout_incl_purely_redundant_edges(element->get_fanout_size());
    // The edge must be missing from both directions: the target's fanin list does not name the
    // output, and the output's fanout list ends before the target.
    for (auto it = d.route->begin_fanin_gids(redundant); it != d.route->end_fanin_gids(redundant); ++it) EXPECT_NE(*it, output);
    for (auto it = d.route->begin_fanout_gids(output); it != d.route->end_fanout_gids(output); ++it) EXPECT_NE(*it, redundant);
}

// An element's targets can be read directly or by following its template offsets. Both ways must
// give the same node at the same position, for every element of the die.
TEST(DdbRouteGraph, TemplateOffsetsLeadToTheSameFanouts) {
    const DIE d("KC911-16");
    for (uint32_t id = 0; id < d.graph->get_num_elements(); ++id) {
        const DYGR_ROUTE_ELEMENT* element = d.graph->get_dygr_route_element(id);
        const DYGR::UDM_TEMPLATE_GRAPH_ITER templates(d.graph, id);
        // An element with only a virtual edge still holds one offset, but that offset leads to no
        // fanout, so it is counted and not followed.
        if (element->has_only_virtual_edge()) {
            ASSERT_EQ(element->get_udm_offset_array().size(), 1u);
            continue;
        }
        // Offsets are kept for the redundant edges too, so the size is compared with the count
        // that includes them.
        ASSERT_EQ(element->get_udm_offset_array().size(), element->get_fanout_size_incl_purely_redundant_edges());
        // The iterator yields node ids while the element yields gids, so bit 31 is cleared before
        // the two are compared.
        for (uint32_t i = 0; i < element->get_fanout_size_incl_purely_redundant_edges(); ++i)
            ASSERT_EQ(templates.follow_to_node_id(i), element->get_fanout_incl_purely_redundant_edges(i) & 0x7fffffff);
    }
    // Ids run from 0 to get_num_elements() - 1, which makes the count itself the first id out of
    // range.
    EXPECT_THROW(DYGR::UDM_TEMPLATE_GRAPH_ITER(d.graph, d.graph->get_num_elements()).follow_to_node_id(0), std::out_of_range);
}

// Wires reach each other locally: from one wire, every wire starting in a box around it is
// reached without leaving the box. (Tracks kept to classes that only the die's edge mixed made a
// wire next to a net's source reachable only round the edge.)
TEST(DdbRouteGraph, EveryWireOfABoxIsReachedWithinTheBox) {
    const DIE d("KO804-6", 40, 36);
    // Both corners belong to the box, which is therefore 21 x 17 tiles, and the start at (20, 18)
    // is its middle.
    const int x0 = 10, y0 = 10, x1 = 30, y1 = 26;
    // A wire is placed by the position of its element alone, so one that starts inside the box
    // counts even if it runs out of it.
    const auto wire_in_box = [&](DEV_GID gid) {
        const DYGR_ROUTE_ELEMENT& e = *d.route->get_route_element(gid);
        const DEV_ELEMENT_ENUM kind = e.get_element_enum();
        return (kind == DEV_ELEMENT_WIRE_SHORT || kind == DEV_ELEMENT_WIRE_LONG) && e.get_x() >= x0 && e.get_x() <= x1 &&
               e.get_y() >= y0 && e.get_y() <= y1;
    };
    // A breadth-first search: reached holds every wire ever queued, and open those whose fanouts
    // are still to be looked at.
    std::set<DEV_GID> reached;
    std::deque<DEV_GID> open;
    const DEV_GID start = d.find(DEV_ELEMENT_WIRE_SHORT, [](const DYGR_ROUTE_ELEMENT& e) { return e.get_x() == 20 && e.get_y() == 18; });
    ASSERT_NE(start, DEV_ILLEGAL_GLOBAL_ID);
    reached.insert(start);
    open.push_back(start);
    while (!open.empty()) {
        const DEV_GID gid = open.front();
        open.pop_front();
        // The bound leaves out the purely redundant edges, so a wire counts as reached only over
        // real ones.
        for (uint32_t i = 0; i < d.route->get_route_element(gid)->get_fanout_size(); ++i) {
            const DEV_GID next = d.fanout(gid, i);
            // insert reports false for a wire already seen, so each wire is queued once and the
            // search ends despite loops. Fanouts that are not wires are dropped, so the paths run
            // from wire to wire only.
            if (wire_in_box(next) && reached.insert(next).second) open.push_back(next);
        }
    }
    size_t in_box = 0;
    for (DEV_ELEMENT_ENUM kind : {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG})
        for (DEV_GID gid : DYGR_ROUTE_INFO::gids(d.route, kind)) in_box += wire_in_box(gid) ? 1 : 0;
    // The search adds only wires inside the box, so equal counts mean that the two sets are the
    // same and no wire was missed.
    EXPECT_EQ(reached.size(), in_box);
}

TEST(DdbRouteGraph, ZipiRegistersFindTheirSpineThroughTheClockTree) {
    const DIE d("KH840-6");
    // LAB routing elements with an index below LEIMS are the LEIMs; those from LEIMS on are other
    // elements, and the first of them is used below as the counterexample.
    const DEV_GID leim = d.find(DEV_ELEMENT_LAB_RE, [](const auto& e) { return e.get_index() < DYGR_LAYOUT::LEIMS; });
    ASSERT_TRUE(d.route->is_zipi_site(leim));
    // Walk the clock drivers back: pmux, row clock, spine.
    std::vector<DEV_ELEMENT_ENUM> kinds;
    DEV_GID current = leim;
    // Each hop replaces the current element with its clock driver, so three hops from the LEIM end
    // at the spine.
    for (int hop = 0; hop < 3; ++hop) {
        DEV_GID clock_driver = DEV_ILLEGAL_GLOBAL_ID;
        // Only a fanin whose edge lies in the clock graph is taken, since an element may have
        // drivers in other graphs too. Were there several clock fanins, the last would win.
        for (auto it = d.route->begin_fanin_gids(current); it != d.route->end_fanin_gids(current); ++it)
            if (d.route->get_top_level_graph_from_edge(*it, current, DEV_ELEMENT_INVALID) == DYGR_GRAPH_TYPE_CLOCK) clock_driver = *it;
        ASSERT_NE(clock_driver, DEV_ILLEGAL_GLOBAL_ID);
        kinds.push_back(d.route->get_dev_element_from_gid(clock_driver));
        current = clock_driver;
    }
    // The walk goes from sink to source, so the kinds stand in the reverse of the order in which
    // the clock travels.
    EXPECT_EQ(kinds, (std::vector<DEV_ELEMENT_ENUM>{DEV_ELEMENT_PMUX, DEV_ELEMENT_ROW_CLOCK, DEV_ELEMENT_SPINE}));
    for (DEV_ELEMENT_ENUM global : {DEV_ELEMENT_GCLK, DEV_ELEMENT_RCLK, DEV_ELEMENT_PCLK, DEV_ELEMENT_ICLK, DEV_ELEMENT_ROW_CLOCK})
        EXPECT_NE(d.first(global), DEV_ILLEGAL_GLOBAL_ID) << global;
    const DEV_GID output = d.find(DEV_ELEMENT_LAB_RE, [](const auto& e) { return e.get_index() >= DYGR_LAYOUT::LEIMS; });
    EXPECT_FALSE(d.route->is_zipi_site(output));
}

// On a family-50 die every MLAB tile clocks its LEIMs through a zipi clock select fed by two LAB
// clock lines, line j by the tile's pmux j; no other tile, and no die of another family, has one.
TEST(DdbRouteGraph, MlabZipiSitesAreClockedThroughLabClockLines) {
    // Collects the fanins in list order; the checks below depend on that order, because line j is
    // expected at position j.
    const auto fanins = [](const DIE& d, DEV_GID gid) {
        std::vector<DEV_GID> gids;
        for (auto it = d.route->begin_fanin_gids(gid); it != d.route->end_fanin_gids(gid); ++it) gids.push_back(*it);
        return gids;
    };
    for (const char* part : {"KH840-6", "KO804-6", "KP885-12"}) {
        const DIE d(part);
        std::vector<DEV_GID> selects;
        for (DEV_GID gid : DYGR_ROUTE_INFO::gids(d.route, DEV_ELEMENT_LAB_RE)) {
            const DYGR_ROUTE_ELEMENT& e = *d.route->get_route_element(gid);
            // The index alone does not decide: the tile must be an MLAB as well for the element to
            // count as a clock select.
            if (e.get_index() == DYGR_LAYOUT::LAB_ZIPI_CLOCK_SELECT && d.route->get_tile_kind(e.get_x(), e.get_y()) == DYGR_TILE_KIND::MLAB)
                selects.push_back(gid);
        }
        // Dies of the other families end here, after showing that no MLAB tile of theirs has a
        // select.
        if (d.route->get_base_family() != DEV_FAMILY_HALVIK) {
            EXPECT_TRUE(selects.empty()) << part;
            continue;
        }
        size_t mlab_tiles = 0;
        // The count leaves out row 0 and the first and last columns. An MLAB tile placed there
        // would make the number of selects differ from the number of tiles.
        for (int y = 1; y < d.place->get_num_rows(); ++y)
            for (int x = 1; x < d.place->get_num_cols() - 1; ++x) mlab_tiles += d.route->get_tile_kind(x, y) == DYGR_TILE_KIND::MLAB;
        ASSERT_EQ(selects.size(), mlab_tiles) << part;
        for (DEV_GID select : selects) {
            const DYGR_ROUTE_ELEMENT& e = *d.route->get_route_element(select);
            ASSERT_EQ(d.route->get_tile_kind(e.get_x(), e.get_y()), DYGR_TILE_KIND::MLAB);
            const std::vector<DEV_GID> lines = fanins(d, select);
            ASSERT_EQ(lines.size(), size_t(DYGR_LAYOUT::LAB_CLOCK_LINES));
            // The chain is checked backwards for each line: fanin j of the select is clock line j,
            // and its single driver is pmux j of the same tile.
            for (size_t j = 0; j < lines.size(); ++j) {
                const DYGR_ROUTE_ELEMENT& line = *d.route->get_route_element(lines[j]);
                EXPECT_EQ(line.get_element_enum(), DEV_ELEMENT_LAB_RE);
                EXPECT_EQ(line.get_index(), DYGR_LAYOUT::LAB_CLOCK_LINE_FIRST + int(j));
                // The lines carry the clock to the select but are not zipi sites themselves; only
                // the LEIMs behind the select are.
                EXPECT_FALSE(d.route->is_zipi_site(lines[j]));
                const std::vector<DEV_GID> pmux = fanins(d, lines[j]);
                ASSERT_EQ(pmux.size(), 1u);
                const DYGR_ROUTE_ELEMENT& p = *d.route->get_route_element(pmux.front());
                EXPECT_EQ(p.get_element_enum(), DEV_ELEMENT_PMUX);
                EXPECT_EQ(std::tuple(p.get_x(), p.get_y(), p.get_index()), std::tuple(e.get_x(), e.get_y(), int(j)));
            }
            ASSERT_EQ(e.get_fanout_size(), uint32_t(DYGR_LAYOUT::LEIMS));
            // Fanout i must be LEIM i of the select's own tile, so the order of the edges is
            // checked along with their number.
            for (uint32_t i = 0; i < e.get_fanout_size(); ++i) {
                const DYGR_ROUTE_ELEMENT& leim = *d.route->get_route_element(d.fanout(select, i));
                EXPECT_TRUE(d.route->is_zipi_site(d.fanout(select, i)));
                EXPECT_EQ(std::tuple(leim.get_element_enum(), leim.get_x(), leim.get_y(), leim.get_index()),
                          std::tuple(DEV_ELEMENT_LAB_RE, e.get_x(), e.get_y(), int(i)));
            }
        }
    }
}

TEST(DdbRouteGraph, LabElementNamesAndPortNames) {
    struct CASE {
        const char* part;
        int index;
        const char* port_name;
    };
    // An output's name follows from its distance to the window's start: 20 LABOUTT, 20 LABOUTB,
    // then LABOUTT again. On KO804-6, 108 - 89 = 19 gives LABOUTT[19], 109 - 89 = 20 gives
    // LABOUTB[0], and 133 - 89 = 44 passes the first 40 and gives LABOUTT[4].
    const CASE cases[] = {
        {"KO804-6", 0, "LEIME[0]"},    {"KO804-6", 3, "LEIMA[0]"},     {"KO804-6", 15, "LEIMF[1]"},
        {"KH840-6", 4, "LEIMB[0]"},    {"KP885-12", 0, "LEIME0[0]"},   {"KP885-12", 1, "LEIME1[0]"},
        {"KP885-12", 3, "LEIMD0[0]"},  {"KP885-12", 4, "LEIMD1[0]"},   {"KP885-12", 14, "LEIMF0[1]"},
        {"KP885-12", 7, "LEIMF1[0]"},
        // LAB outputs are named from the family's register window (89, 94 or 90) on.
        {"KO804-6", 89, "LABOUTT[0]"}, {"KO804-6", 108, "LABOUTT[19]"}, {"KO804-6", 109, "LABOUTB[0]"},
        {"KO804-6", 133, "LABOUTT[4]"}, {"KH840-6", 94, "LABOUTT[0]"},   {"KH840-6", 133, "LABOUTB[19]"},
        {"KP885-12", 90, "LABOUTT[0]"}, {"KP885-12", 129, "LABOUTB[19]"}, {"KP885-12", 130, "LABOUTT[0]"},
    };
    for (const CASE& c : cases) {
        const DIE d(c.part);
        // The same index also occurs in tiles of other kinds, so the search is held to LAB tiles.
        const DEV_GID gid = d.find(DEV_ELEMENT_LAB_RE, [&](const auto& e) {
            return e.get_index() == c.index && d.route->get_tile_kind(e.get_x(), e.get_y()) == DYGR_TILE_KIND::LAB;
        });
        EXPECT_EQ(d.route->get_port_name(gid), c.port_name);
        // The same name must come from kind and index alone, without an element of the die.
        EXPECT_EQ(d.route->get_bcm_port_name(DEV_ELEMENT_LAB_RE, c.index), c.port_name);
        // rfind with position 0 can match only at the start, so this tests a prefix; what follows
        // the port name is left open.
        EXPECT_EQ(d.route->get_gid_name(gid).rfind(std::string("LAB_RE:") + c.port_name, 0), 0u);
    }
    const DIE d("KO804-6");
    // What has no port name yields an empty string and not an error: a wire, a LAB routing index
    // outside the named ranges, and the illegal id.
    EXPECT_EQ(d.route->get_bcm_port_name(DEV_ELEMENT_WIRE_SHORT, 0), "");
    EXPECT_EQ(d.route->get_bcm_port_name(DEV_ELEMENT_LAB_RE, 85), "");
    EXPECT_EQ(d.route->get_gid_name(DEV_ILLEGAL_GLOBAL_ID), "");
}

// Network-on-chip routing blocks exist on the family with a network on chip only, with
// sub-locations 0-148; the drivers at 89-128 are of a kind of their own, so that no LAB routing
// element of a NoC tile sits in a LAB-output window.
TEST(DdbRouteGraph, NetworkOnChipSites) {
    const DIE noc("KO804-6");
    // Sets, because many NoC tiles may repeat the same index; what counts is which sub-locations
    // occur at all.
    std::set<int> block, drivers;
    for (DEV_GID gid : DYGR_ROUTE_INFO::gids(noc.route, DEV_ELEMENT_LAB_RE)) {
        const DYGR_ROUTE_ELEMENT* e = noc.route->get_route_element(gid);
        if (noc.route->get_tile_kind(e->get_x(), e->get_y()) == DYGR_TILE_KIND::NOC) block.insert(e->get_index());
    }
    for (DEV_GID gid : DYGR_ROUTE_INFO::gids(noc.route, DEV_ELEMENT_NOC_DRIVER)) {
        const DYGR_ROUTE_ELEMENT* e = noc.route->get_route_element(gid);
        EXPECT_EQ(noc.route->get_tile_kind(e->get_x(), e->get_y()), DYGR_TILE_KIND::NOC);
        drivers.insert(e->get_index());
        // The block indices are gathered before this loop, since each driver index is looked up
        // among them here.
        EXPECT_FALSE(block.count(e->get_index())) << e->get_index();
    }
    // Forty distinct indices with a smallest of 89 and a largest of 128 leave no gap, as 128 - 89
    // + 1 = 40.
    ASSERT_EQ(drivers.size(), 40u);
    EXPECT_EQ(*drivers.begin(), 89);
    EXPECT_EQ(*drivers.rbegin(), 128);
    // The two sets share no index, so 149 distinct values up to 148 fill the whole range from 0,
    // with 109 of them outside the drivers.
    EXPECT_EQ(block.size() + drivers.size(), 149u);
    EXPECT_EQ(*block.rbegin(), 148);
    const DEV_GID driver = noc.find(DEV_ELEMENT_NOC_DRIVER, [&](const auto& e) { return e.get_index() == 89; });
    EXPECT_EQ(noc.route->get_port_name(driver), "NOCOUT[0]");
    bool has_site = false;
    // The network also needs sites for blocks to be placed on, and the routing elements alone
    // would not show these.
    for (const DYGR_PLACE_BLOCK& block : noc.place->get_place_blocks()) has_site |= block.get_element_enum() == DEV_ELEMENT_NOC_INIU;
    EXPECT_TRUE(has_site);

    const DIE plain("KC911-16");
    for (const DYGR_PLACE_BLOCK& block : plain.place->get_place_blocks()) ASSERT_NE(block.get_element_enum(), DEV_ELEMENT_NOC_INIU);
}

TEST(DdbPlaceInfo, BlocksOfATileAndTheirLocations) {
    const DIE d("KO804-6");
    const std::span<const DEV_GID> lab = d.place->get_place_block_gids(1, 1);
    ASSERT_EQ(lab.size(), size_t(DYGR_LAYOUT::ALMS_PER_LAB * DYGR_LAYOUT::ALE_SIZE + DYGR_LAYOUT::SPINES_PER_SECTOR));  // and a clock gate per spine
    // The strict comparison also rules out two blocks of one tile with the same sub-location.
    for (size_t i = 1; i < lab.size(); ++i) EXPECT_LT(d.place->get_place_block(lab[i - 1])->get_z(), d.place->get_place_block(lab[i])->get_z());
    EXPECT_EQ(d.place->get_place_block(lab[0])->get_element_enum(), DEV_ELEMENT_LCELL_COMB);
    EXPECT_EQ(d.place->get_place_block(lab[1])->get_element_enum(), DEV_ELEMENT_FF);
    // A position off the grid gives an empty span, just like a tile without blocks, so callers
    // need no bounds check of their own.
    EXPECT_TRUE(d.place->get_place_block_gids(-1, 0).empty());
    EXPECT_TRUE(d.place->get_place_block_gids(0, 0).empty());  // corner
    // A sub-location without a block gives the illegal id, which has_place_block then answers with
    // false.
    EXPECT_EQ(d.place->get_location_gid(1, 1, 61), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_FALSE(d.place->has_place_block(DEV_ILLEGAL_GLOBAL_ID));
    // An attribute number that the block does not know reads as -1.
    EXPECT_EQ(d.place->get_attribute(lab[0], 7), -1);

    int count = 0;
    // Blocks come in gid order from 0 without gaps, so a block's gid is also its index in the
    // list.
    for (auto it = d.place->begin_place_blocks(); it != d.place->end_place_blocks(); ++it) {
        EXPECT_EQ((*it)->get_gid(), DEV_GID(count));
        ++count;
    }
    EXPECT_EQ(size_t(count), d.place->get_place_blocks().size());
}

// A site whose position, sub-location, height or clock region does not fit its record is
// refused, not wrapped; the largest and smallest that fit read back whole. So is a port past
// the most one site holds refused, and a site off the die's grid when the grid is built.
TEST(DdbPlaceInfo, RefusesSitesAndPortsThatDoNotFit) {
    struct SITE {
        int x, y, z, height, clock_region;
    };
    // Each row breaks one limit: a position holds 0 to 4095, a sub-location and a height 0 to 255,
    // and a clock region -8388608 to 8388607, the range of 24 signed bits. A height of 256 kept in
    // 8 bits would read back as 0.
    const SITE too_large[] = {{-1, 0, 0, 1, 0},  {4096, 0, 0, 1, 0},    {0, 70000, 0, 1, 0},         {0, 4096, 0, 1, 0},
                              {0, 0, -2, 1, 0},  {0, 0, 256, 1, 0},    {0, 0, 0, 65536, 0},         {0, 0, 0, 256, 0},
                              {0, 0, 0, 1, 1 << 23}, {0, 0, 0, 1, -(1 << 23) - 1}};
    for (const SITE& site : too_large)
        EXPECT_THROW(DYGR_PLACE_INFO_BUILDER(1, 1).add_block(DEV_ELEMENT_FF, site.x, site.y, site.z, site.clock_region, site.height),
                     std::length_error)
            << site.x << " " << site.y << " " << site.z << " " << site.height << " " << site.clock_region;
    const SITE fitting[] = {{4095, 0, 255, 255, (1 << 23) - 1}, {0, 4095, 0, 0, -(1 << 23)}, {1, 2, 3, 2, -1}};
    for (const SITE& site : fitting) {
        // The grid is the smallest that holds the site, so a site in its last column and row is
        // accepted as well.
        DYGR_PLACE_INFO_BUILDER one(site.x + 1, site.y + 1);
        one.add_block(DEV_ELEMENT_DSP, site.x, site.y, site.z, site.clock_region, site.height);
        const std::unique_ptr<DYGR_PLACE_INFO> place = one.build();
        const DYGR_PLACE_BLOCK& block = *place->get_place_block(0);
        EXPECT_EQ(std::tuple(block.get_element_enum(), block.get_x(), block.get_y(), block.get_z(), block.get_height(), block.get_clock_region()),
                  std::tuple(DEV_ELEMENT_DSP, site.x, site.y, site.z, site.height, site.clock_region));
    }
    // Columns run from 0 to 1 and rows from 0 to 2, so each site lies one step past an edge.
    const SITE outside_grid[] = {{2, 0, 0, 1, 0}, {0, 3, 0, 1, 0}};  // of a 2 x 3 grid
    for (const SITE& site : outside_grid) {
        DYGR_PLACE_INFO_BUILDER two_by_three(2, 3);
        // These values fit a record, so add_block takes them; the throw is expected from build
        // alone.
        two_by_three.add_block(DEV_ELEMENT_FF, site.x, site.y, site.z, site.clock_region, site.height);
        EXPECT_THROW(two_by_three.build(), std::out_of_range) << site.x << " " << site.y;
    }
    // A grid wider or taller than a position holds is refused before any site is added.
    for (const auto& [cols, rows] : {std::pair{4097, 1}, std::pair{1, 4097}}) {
        // The exception is caught by hand because its text is compared too; if none is thrown,
        // control reaches ADD_FAILURE.
        try {
            DYGR_PLACE_INFO_BUILDER refused(cols, rows);
            ADD_FAILURE() << cols << " x " << rows << " accepted";
        } catch (const std::length_error& error) {
            EXPECT_EQ(error.what(), "die of " + std::to_string(cols) + " x " + std::to_string(rows) +
                                        " tiles: a site's position holds at most 4096 columns and rows");
        }
    }
    // The last column of a grid 4096 wide is 4095, the largest position a record holds, so this is
    // the largest grid allowed.
    EXPECT_NO_THROW(DYGR_PLACE_INFO_BUILDER(4096, 4096));
    DYGR_PLACE_INFO_BUILDER builder(1, 1);
    builder.add_block(DEV_ELEMENT_FF, 0, 0, 0, 0);
    // Ports go to the block added last. The count stops at 65535, the largest number that fits 16
    // bits.
    for (int port = 0; port < 65535; ++port) builder.add_port("d", BLC_PORT_TYPE_INPUT, DEV_GID_ROUTING_BIT);
    EXPECT_THROW(builder.add_port("d", BLC_PORT_TYPE_INPUT, DEV_GID_ROUTING_BIT), std::length_error);
    // The refused port leaves the builder usable, and the block keeps just the ports accepted
    // before it.
    EXPECT_EQ(builder.build()->get_ports(0).size(), 65535u);
}

// Blocks whose ports agree in names and directions share them, each keeping its own routing
// gids; a block of the same kind with other ports, and one of another kind with the same ports,
// read theirs, also after a block of other ports came between.
TEST(DdbPlaceInfo, BlocksKeepTheirOwnPortsWhereTheyShareNames) {
    using PORTS = std::vector<std::tuple<std::string_view, BLC_PORT_TYPE, DEV_GID>>;
    const DEV_GID r = DEV_GID_ROUTING_BIT;
    // Block 2 repeats the names of block 0 after block 1 came between, block 3 differs from block
    // 0 only in the direction of d, block 4 only in its kind, and block 5 has no ports. Every gid
    // is different, so reading a neighbour's ports would show.
    const struct {
        DEV_ELEMENT_ENUM kind;
        PORTS ports;
    } blocks[] = {
        {DEV_ELEMENT_FF, {{"d", BLC_PORT_TYPE_INPUT, r | 1}, {"clk", BLC_PORT_TYPE_INPUT, r | 2}, {"q", BLC_PORT_TYPE_OUTPUT, r | 3}}},
        {DEV_ELEMENT_FF, {{"d", BLC_PORT_TYPE_INPUT, r | 4}, {"q", BLC_PORT_TYPE_OUTPUT, r | 5}}},
        {DEV_ELEMENT_FF, {{"d", BLC_PORT_TYPE_INPUT, r | 6}, {"clk", BLC_PORT_TYPE_INPUT, r | 7}, {"q", BLC_PORT_TYPE_OUTPUT, r | 8}}},
        {DEV_ELEMENT_FF, {{"d", BLC_PORT_TYPE_OUTPUT, r | 9}, {"clk", BLC_PORT_TYPE_INPUT, r | 10}, {"q", BLC_PORT_TYPE_OUTPUT, r | 11}}},
        {DEV_ELEMENT_LUTRAM, {{"d", BLC_PORT_TYPE_INPUT, r | 12}, {"clk", BLC_PORT_TYPE_INPUT, r | 13}, {"q", BLC_PORT_TYPE_OUTPUT, r | 14}}},
        {DEV_ELEMENT_FF, {}},
    };
    DYGR_PLACE_INFO_BUILDER builder(1, 1);
    for (size_t b = 0; b < std::size(blocks); ++b) {
        // Each block gets its own sub-location, rising with b, and the checks below use b as its
        // gid.
        builder.add_block(blocks[b].kind, 0, 0, int(b), 0);
        for (const auto& [name, type, gid] : blocks[b].ports) builder.add_port(name, type, gid);
    }
    const std::unique_ptr<DYGR_PLACE_INFO> place = builder.build();
    for (size_t b = 0; b < std::size(blocks); ++b) {
        PORTS read;
        for (const DYGR_BLOCK_PORT port : place->get_ports(DEV_GID(b))) read.emplace_back(port.name.view(), port.type, port.gid);
        // The comparison covers order as well as content: ports read back in the order in which
        // they were added.
        EXPECT_EQ(read, blocks[b].ports) << "block " << b;
        for (const auto& [name, type, gid] : blocks[b].ports) EXPECT_EQ(place->get_port_gid(DEV_GID(b), type, name), gid) << "block " << b;
    }
    // A lookup needs both name and direction to match within the block itself: block 1 has no clk
    // although its neighbours do, and block 3 has d only as an output.
    EXPECT_EQ(place->get_port_gid(1, BLC_PORT_TYPE_INPUT, "clk"), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(place->get_port_gid(3, BLC_PORT_TYPE_INPUT, "d"), DEV_ILLEGAL_GLOBAL_ID);
    // A gid one past the last block has no ports, and asking for them is allowed.
    EXPECT_TRUE(place->get_ports(DEV_GID(std::size(blocks))).empty());
}

// The LAB port of a wire LUT at output k: z = (k / 2) * 3, and LAB output 2c serves LCELL c.
TEST(DdbPlaceInfo, LabCellPortsMatchTheOutputWindow) {
    const DIE d("KO804-6");
    // Steps over the even outputs only. For k = 4 the cell is at z = (4 / 2) * 3 = 6, and its
    // combout must be the element at LAB_OUTPUT_FIRST + 4.
    for (int k = 0; k < DYGR_LAYOUT::LAB_OUTPUTS; k += 2) {
        const DEV_GID lcell = d.place->get_location_gid(1, 1, (k / 2) * 3);
        const DEV_GID out = d.route->get_block_icd_port_gid(lcell, BLC_PORT_TYPE_OUTPUT, "combout");
        EXPECT_EQ(d.route->get_route_element(out)->get_index(), DYGR_LAYOUT::LAB_OUTPUT_FIRST + k);
    }
    const DEV_GID lcell = d.place->get_location_gid(1, 1, 0);
    // A port asked for in the wrong direction is as absent as one whose name does not exist.
    EXPECT_EQ(d.route->get_block_icd_port_gid(lcell, BLC_PORT_TYPE_INPUT, "combout"), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(d.route->get_block_icd_port_gid(lcell, BLC_PORT_TYPE_OUTPUT, "nothing"), DEV_ILLEGAL_GLOBAL_ID);
}

// The buffer and register of one pad share their clock lane; the other pad's register does not.
TEST(DdbPlaceInfo, IoCellsShareAClockLanePerPad) {
    const DIE d("KH840-6");
    const int y = 3;
    for (int pad = 0; pad < 2; ++pad) {
        // The sub-locations of a pad lie together, so the second pad starts
        // IO_SUBLOCATIONS_PER_PAD after the first, and each input buffer is one past its pad's
        // start.
        const int z = pad * DYGR_LAYOUT::IO_SUBLOCATIONS_PER_PAD;
        const DEV_GID ibuf = d.place->get_location_gid(0, y, z + 1);
        ASSERT_EQ(d.place->get_place_block(ibuf)->get_element_enum(), DEV_ELEMENT_IO_IBUF);
        int matches = 0;
        for (DEV_GID gid : d.place->get_place_block_gids(0, y))
            if (d.place->get_place_block(gid)->get_element_enum() == DEV_ELEMENT_IO_IREG &&
                d.place->get_attribute(gid, DYGR_PLACE_ATTRIBUTE_CLOCK_REGION) == d.place->get_attribute(ibuf, DYGR_PLACE_ATTRIBUTE_CLOCK_REGION))
                ++matches;
        // The loop sees the input registers of the whole tile, so a lane shared by both pads would
        // give 2 here and a register on no buffer's lane 0.
        EXPECT_EQ(matches, 1);
    }
}

TEST(DdbPlaceInfo, SectorRegionsCoverTheDieAndHoldTheirBlocks) {
    const DIE d("KO804-6");
    const auto& sectors = d.place->get_clock_region_info()->get_clock_region_list(DYGR_CLOCK_REGION_INFO::SECTOR);
    // The last sector of each direction is cut short: 14 columns split into 6, 6 and 2, and 12
    // rows into 5, 5 and 2.
    ASSERT_EQ(sectors.size(), 3u * 3u);  // 14 x 12 in sectors of 6 x 5
    for (int x = 0; x < d.place->get_num_cols(); ++x)
        for (int y = 0; y < d.place->get_num_rows(); ++y)
            EXPECT_EQ(std::count_if(sectors.begin(), sectors.end(), [&](const DYGR_CLOCK_REGION& r) { return r.contains(x, y); }), 1);
    for (const DYGR_PLACE_BLOCK& block : d.place->get_place_blocks()) {
        if (block.get_element_enum() != DEV_ELEMENT_FF) continue;
        // A register's clock region is an index into the sector list, so the order of that list
        // must not change apart from the blocks.
        ASSERT_TRUE(sectors[block.get_clock_region()].contains(block.get_x(), block.get_y()));
    }
    const DYGR_CLOCK_REGION& die_box = d.place->get_clock_region_info()->get_clock_region_list(DYGR_CLOCK_REGION_INFO::DIE).front();
    // The upper right corner belongs to the box, so a die of 14 x 12 tiles ends at (13, 11).
    EXPECT_EQ(die_box.get_upper_right_corner(), (DYGR_XY{13, 11}));
    // A region type outside the known ones gives an empty list.
    EXPECT_TRUE(d.place->get_clock_region_info()->get_clock_region_list(DYGR_CLOCK_REGION_INFO::REGION_TYPES(9)).empty());
    int gates = 0;
    for (const DYGR_PLACE_BLOCK& block : d.place->get_place_blocks()) gates += block.get_element_enum() == DEV_ELEMENT_SCLK_GATE;
    EXPECT_GT(gates, 0);
}

TEST(DdbPlaceInfo, TwoSeparatePartialReconfigurationRegions) {
    const DIE d("KO804-6");
    const auto& regions = d.place->get_pr_regions();
    ASSERT_EQ(regions.size(), 2u);
    // The ids are positions in the region list, and a tile outside both regions, such as the
    // corner, gives -1.
    EXPECT_EQ(d.place->get_pr_region_id(1, 1), 0);
    EXPECT_EQ(d.place->get_pr_region_id(12, 10), 1);
    EXPECT_EQ(d.place->get_pr_region_id(0, 0), -1);
    // Every tile of the die is tried, so a single tile shared by the two regions would be found.
    for (int x = 0; x < d.place->get_num_cols(); ++x)
        for (int y = 0; y < d.place->get_num_rows(); ++y) EXPECT_FALSE(regions[0].contains(x, y) && regions[1].contains(x, y));
}

TEST(DdbDevice, DspColumnsAndVirtualDspDataPerFamily) {
    struct CASE {
        const char* part;
        int groups;
        bool virtual_dsp;
        bool clock_delay_ctrl;
    };
    const CASE cases[] = {{"KO804-6", 2, false, true}, {"KH840-6", 2, true, false}, {"KP885-12", 1, false, false}};
    for (const CASE& c : cases) {
        const DIE d(c.part);
        const DEV_BASIC_INFO* basic = d.device->get_basic_info();
        // The sites are counted from the placement blocks, as an independent number to hold the
        // element data against.
        int dsp_sites = 0;
        DEV_GID first_dsp = DEV_ILLEGAL_GLOBAL_ID;
        for (const DYGR_PLACE_BLOCK& block : d.place->get_place_blocks())
            if (block.get_element_enum() == DEV_ELEMENT_DSP) {
                ++dsp_sites;
                EXPECT_EQ(block.get_z(), 0);  // one DSP location per block
                // Keeps the first site only, as the one whose height is looked up below.
                if (first_dsp == DEV_ILLEGAL_GLOBAL_ID) first_dsp = block.get_gid();
            }
        const DEV_ELEMENT_DESC* dsp = basic->get_element_by_enum(DEV_ELEMENT_DSP);
        ASSERT_NE(dsp, nullptr);
        EXPECT_EQ(dsp->get_int_data(DEV_ELEMENT_DESC_INT_COUNT), dsp_sites) << c.part;
        EXPECT_EQ(dsp->get_int_data(DEV_ELEMENT_DESC_INT_DSP_GROUPS), c.groups) << c.part;
        EXPECT_EQ(d.die->get_location_height(first_dsp), DYGR_LAYOUT::DSP_HEIGHT);
        const DEV_ELEMENT_DESC* virtual_dsp = basic->get_element_by_enum(DEV_ELEMENT_DSP_VIRTUAL);
        EXPECT_EQ(virtual_dsp != nullptr, c.virtual_dsp) << c.part;
        // Where a family has the virtual kind, its own count is 0 and its alternative count is
        // that of the real DSP sites, so the two are not added up as separate sites.
        if (virtual_dsp) {
            EXPECT_EQ(virtual_dsp->get_int_data(DEV_ELEMENT_DESC_INT_COUNT), 0);
            EXPECT_EQ(virtual_dsp->get_int_data(DEV_ELEMENT_DESC_INT_ALT_COUNT), dsp_sites);
        }
        EXPECT_EQ(basic->is_valid_element_enum(DEV_ELEMENT_CLK_DELAY_CTRL), c.clock_delay_ctrl) << c.part;
    }
}

TEST(DdbDevice, LocationsConvertToCoordinates) {
    const DIE d("KO804-6");
    const DEV_LOCATION_CONVERTER* converter = d.device->get_die_info()->get_location_converter();
    DEV_LOCATION location;
    ASSERT_TRUE(converter->convert(d.place->get_location_gid(3, 2, 7), &location));
    EXPECT_EQ(location, DEV_LOCATION(3, 2, 7));
    // The node is given as kind, x, y and index, and the index comes back as the sub-location.
    const DEV_GID leim = d.route->get_gid(DYGR_ROUTE_NODE(DEV_ELEMENT_LAB_RE, 1, 2, 5));
    ASSERT_TRUE(converter->convert(leim, &location));
    EXPECT_EQ(location.get_coordinate(DEV_LOCATION_SUBLOC), 5);
    EXPECT_FALSE(converter->convert(DEV_ILLEGAL_GLOBAL_ID, &location));
    // Bit 31 is clear, so the value reads as a placement gid, far past the last block. The
    // converter answers false for it as it does for the illegal id.
    EXPECT_FALSE(converter->convert(0x7ffffff0, &location));
}

TEST(DdbDevice, PadsKnowTheirSideAndPartner) {
    const DIE d("KC911-16");
    const DEV_PAD_INFO* pads = d.device->get_pad_info();
    // Two sides with two pads in each row, where the top and bottom rows have none: a die of 12
    // rows would have 2 * 2 * 10 = 40.
    ASSERT_EQ(pads->get_pads().size(), size_t(2 * 2 * (d.place->get_num_rows() - 2)));
    for (const DEV_PAD& pad : pads->get_pads()) {
        // The two flags must differ, so each pad lies on exactly one of the two sides.
        EXPECT_NE(pad.get_bool_data(DEV_PAD_BOOL_LEFT), pad.get_bool_data(DEV_PAD_BOOL_RIGHT));
        EXPECT_FALSE(pad.get_bool_data(DEV_PAD_BOOL_TOP));
        const DEV_PAD* partner = pads->get_pad_by_global_id(pad.get_partner_global_id());
        ASSERT_NE(partner, nullptr);
        // Partnership goes both ways: following it twice leads back to the same pad.
        EXPECT_EQ(partner->get_partner_global_id(), pad.get_global_id());
        EXPECT_EQ(d.place->get_place_block(pad.get_global_id())->get_element_enum(), DEV_ELEMENT_IO_PAD);
    }
    // A valid block that is not a pad gives null, so a caller can use the lookup as a test.
    EXPECT_EQ(pads->get_pad_by_global_id(d.place->get_location_gid(1, 1, 0)), nullptr);
}

TEST(DdbBlacklisting, EmptyUntilLoadedThenHoldsWiresAndACell) {
    DIE d("KO804-6");
    DYGR_BLACKLISTING* blacklist = d.die->get_blacklisting();
    ASSERT_FALSE(d.die->get_blacklist_source().empty());
    // The source is the die's own list of gids; the blacklist knows nothing of it until the loader
    // has run, which the two checks before the load show.
    const DEV_GID listed = d.die->get_blacklist_source().front();
    EXPECT_FALSE(blacklist->is_loaded());
    EXPECT_FALSE(blacklist->is_blacklisted(listed));
    DYGR_BLACKLISTING_LOADER::setup_blacklisting(d.die);
    EXPECT_TRUE(blacklist->is_loaded());
    EXPECT_TRUE(blacklist->is_blacklisted(listed));
    bool wire = false, cell = false;
    for (DEV_GID gid : d.die->get_blacklist_source()) {
        wire |= d.route->get_dev_element_from_gid(gid) == DEV_ELEMENT_WIRE_LONG;
        // The routing bit is tested first, because only a gid without it may be looked up as a
        // placement block.
        cell |= !(gid & DEV_GID_ROUTING_BIT) && d.place->get_place_block(gid)->get_element_enum() == DEV_ELEMENT_LCELL_COMB;
    }
    EXPECT_TRUE(wire);
    EXPECT_TRUE(cell);
    const DEV_GID extra = d.first(DEV_ELEMENT_WIRE_SHORT);
    // A gid added after loading counts at once, without a second run of the loader.
    d.die->add_blacklisted_gid(extra);
    EXPECT_TRUE(blacklist->is_blacklisted(extra));
    DYGR_BLACKLISTING_LOADER::setup_blacklisting(nullptr);  // no die: nothing happens
}

// A test's smallest fixture: three routing elements and one site assembled by hand.
TEST(DdbDevice, AHandBuiltDieBecomesADevice) {
    DYGR_PLACE_INFO_BUILDER place_builder(2, 1);
    DYGR_ROUTE_GRAPH_BUILDER graph_builder;
    // add_element returns a node id without the routing bit, which is why the bit is added
    // wherever the id is used as a gid.
    const uint32_t wire = graph_builder.add_element(DEV_ELEMENT_WIRE_SHORT, 0, 0, 0);
    const uint32_t leim = graph_builder.add_element(DEV_ELEMENT_LAB_RE, 1, 0, 0);
    const uint32_t pin = graph_builder.add_element(DEV_ELEMENT_CELL_INPUT, 1, 0, 0);
    graph_builder.add_edge(wire, leim, DYGR_GRAPH_TYPE_CRF);
    graph_builder.add_edge(leim, pin, DYGR_GRAPH_TYPE_CRF);
    place_builder.add_block(DEV_ELEMENT_LCELL_COMB, 1, 0, 0, 0);
    place_builder.add_port("dataa", BLC_PORT_TYPE_INPUT, pin | DEV_GID_ROUTING_BIT);
    auto descs = std::make_shared<std::vector<DEV_ELEMENT_DESC>>();
    descs->emplace_back(DEV_ELEMENT_LAB_RE).set_int_data(DEV_ELEMENT_DESC_INT_FANOUT_LIMIT, 1);
    // The placement is built first because the routing info keeps a pointer to it. Moving the
    // unique_ptr into the die later does not move the object, so that pointer stays good.
    std::unique_ptr<DYGR_PLACE_INFO> place_info = place_builder.build();
    // One kind for each tile of the 2 x 1 grid: (0, 0) is empty and (1, 0) is the LAB that holds
    // the LEIM and the cell.
    auto route_info = std::make_unique<DYGR_ROUTE_INFO>(graph_builder.build(), place_info.get(), DEV_FAMILY_HALVIK,
                                                        std::vector<DYGR_TILE_KIND>{DYGR_TILE_KIND::EMPTY, DYGR_TILE_KIND::LAB});
    auto die = std::make_unique<DYGR_DIE_INFO>(std::move(place_info), std::move(route_info), descs, std::vector<DEV_GID>{});

    const auto device = ddb_make_device(dev_find_part_by_name("KH840-6"), std::move(die), descs);
    const DYGR_ROUTE_INFO* route = device->get_die_info()->get_dygr_die_info()->get_route_info();
    EXPECT_EQ(route->get_route_graph(0)->get_num_elements(), 3u);
    // The only block has gid 0, and its port leads back to the pin given to the builder.
    EXPECT_EQ(route->get_block_icd_port_gid(0, BLC_PORT_TYPE_INPUT, "dataa"), pin | DEV_GID_ROUTING_BIT);
    EXPECT_EQ(route->get_port_name(leim | DEV_GID_ROUTING_BIT), "LEIME[0]");
    EXPECT_EQ(device->get_basic_info()->get_element_by_enum(DEV_ELEMENT_LAB_RE)->get_int_data(DEV_ELEMENT_DESC_INT_FANOUT_LIMIT), 1);
    // Only LAB_RE was described, so a kind that is in the graph but has no description gives null.
    EXPECT_EQ(device->get_basic_info()->get_element_by_enum(DEV_ELEMENT_WIRE_SHORT), nullptr);
    // A device needs a die: a null one is refused when the device is made and not at its first
    // use.
    EXPECT_THROW(ddb_make_device(dev_find_part_by_name("KH840-6"), nullptr, descs), std::invalid_argument);
}

TEST(DdbGenerator, SameSeedSameDieOtherSizeOtherDie) {
    const DIE a("KO804-6", 12, 10), b("KO804-6", 12, 10), c("KO804-6", 20, 16);
    ASSERT_EQ(a.graph->get_num_elements(), b.graph->get_num_elements());
    // Compares every 97th element: 0, 97, 194 and so on. The equal counts asserted before ensure
    // that b has each of these ids too.
    for (uint32_t id = 0; id < a.graph->get_num_elements(); id += 97) {
        const auto* ea = a.graph->get_dygr_route_element(id);
        const auto* eb = b.graph->get_dygr_route_element(id);
        ASSERT_EQ(ea->get_route_node(), eb->get_route_node());
        ASSERT_EQ(ea->get_fanout_size(), eb->get_fanout_size());
    }
    // The blacklist source is compared whole, so the choice of listed elements must repeat as well
    // as the graph.
    EXPECT_EQ(a.die->get_blacklist_source(), b.die->get_blacklist_source());
    EXPECT_GT(c.graph->get_num_elements(), a.graph->get_num_elements());
    EXPECT_EQ(c.place->get_num_cols(), 20);
}

}  // namespace
