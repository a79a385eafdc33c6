// The routing graph keeps each element's fanout and fanin rows in the order their edges were
// added, whether edges come one by one or by parts filled on the workers, and a generated die is
// the same on any number of threads.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr.h"

#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

struct EDGE {
    uint32_t from;
    uint32_t to;
    DYGR_GRAPH_TYPE type;
    bool redundant;
};

using ROW = std::vector<std::tuple<DEV_GID, DYGR_GRAPH_TYPE, int32_t>>;

// Every element's node, fanout row (with graph types and template offsets) and fanin row.
struct GRAPH_CONTENT {
    std::vector<DYGR_ROUTE_NODE> nodes;
    std::vector<ROW> fanouts;
    std::vector<uint32_t> real_fanouts;
    std::vector<std::vector<DEV_GID>> fanins;
    bool operator==(const GRAPH_CONTENT&) const = default;
};

GRAPH_CONTENT content_of(const DYGR_ROUTE_GRAPH& graph) {
    GRAPH_CONTENT content;
    for (uint32_t id = 0; id < graph.get_num_elements(); ++id) {
        const DYGR_ROUTE_ELEMENT& element = *graph.get_dygr_route_element(id);
        content.nodes.push_back(element.get_route_node());
        ROW& row = content.fanouts.emplace_back();
        const DYGR_UDM_OFFSET_ARRAY offsets = element.get_udm_offset_array();
        for (uint32_t i = 0; i < element.get_fanout_size_incl_purely_redundant_edges(); ++i)
            row.emplace_back(element.get_fanout_incl_purely_redundant_edges(i), element.get_fanout_graph_type(i), offsets[i]);
        content.real_fanouts.push_back(element.get_fanout_size());
        std::vector<DEV_GID>& fanins = content.fanins.emplace_back();
        for (uint32_t i = 0; i < element.get_fanin_size(); ++i) fanins.push_back(element.get_fanin(i));
        EXPECT_EQ(graph.find_node(element.get_route_node()), int64_t(id));
        EXPECT_EQ(element.get_node_id(), id);
    }
    return content;
}

// Elements 0..n-1 in rows of 40 tiles; edges that interleave sources and targets, long rows among
// them (element 0 drives every other element, every other element drives element 1), with purely
// redundant edges between real ones.
constexpr uint32_t ELEMENTS = 300;
std::vector<EDGE> mixed_edges(uint32_t elements = ELEMENTS) {
    std::vector<EDGE> edges;
    for (uint32_t k = 0; k < 4000; ++k) {
        const uint32_t from = k % 7 == 0 ? 0 : (k * 37) % elements;
        const uint32_t to = k % 11 == 0 ? 1 : (k * 101 + 3) % elements;
        edges.push_back({from, to, k % 3 ? DYGR_GRAPH_TYPE_CRF : DYGR_GRAPH_TYPE_CLOCK, k % 5 == 4});
    }
    return edges;
}

std::unique_ptr<DYGR_ROUTE_GRAPH> graph_of(const std::vector<EDGE>& edges, size_t part_size, uint32_t elements = ELEMENTS) {
    DYGR_ROUTE_GRAPH_BUILDER builder;
    for (uint32_t id = 0; id < elements; ++id) builder.add_element(DEV_ELEMENT_WIRE_SHORT, int(id % 40), int(id / 40), 0);
    if (part_size == 0) {
        for (const EDGE& e : edges) builder.add_edge(e.from, e.to, e.type, e.redundant);
        return builder.build();
    }
    // A few edges one by one, then parts, then one by one again, then parts again.
    const size_t single = 10, split = edges.size() / 2;
    for (size_t i = 0; i < single; ++i) builder.add_edge(edges[i].from, edges[i].to, edges[i].type, edges[i].redundant);
    const auto by_parts = [&](size_t first, size_t end) {
        builder.add_edges_by_part((end - first + part_size - 1) / part_size, [&, first, end](size_t part, DYGR_EDGE_LIST& list) {
            for (size_t i = first + part * part_size; i < std::min(end, first + (part + 1) * part_size); ++i)
                list.add(edges[i].from, edges[i].to, edges[i].type, edges[i].redundant);
        });
    };
    by_parts(single, split);
    builder.add_edge(edges[split].from, edges[split].to, edges[split].type, edges[split].redundant);
    by_parts(split + 1, edges.size());
    return builder.build();
}

// The rows the edges give when each row simply lists them in the order they come: real fanouts
// first, then purely redundant ones; fanins of real edges only.
GRAPH_CONTENT rows_in_order_of(const std::vector<EDGE>& edges, uint32_t elements = ELEMENTS) {
    GRAPH_CONTENT content;
    for (uint32_t id = 0; id < elements; ++id) content.nodes.emplace_back(DEV_ELEMENT_WIRE_SHORT, int(id % 40), int(id / 40), 0);
    content.fanouts.resize(elements);
    content.real_fanouts.resize(elements);
    content.fanins.resize(elements);
    for (const bool redundant : {false, true})
        for (const EDGE& e : edges)
            if (e.redundant == redundant) content.fanouts[e.from].emplace_back(dygr_gid_of_node(e.to), e.type, int32_t(e.to) - int32_t(e.from));
    for (const EDGE& e : edges) {
        if (e.redundant) continue;
        ++content.real_fanouts[e.from];
        content.fanins[e.to].push_back(dygr_gid_of_node(e.from));
    }
    return content;
}

// The graph of edges added by parts of several sizes, on one and on four threads, and on four
// threads of an arena while the process allows one (as a host's thread count does), is the graph
// of the same edges added one by one.
void expect_parts_give_the_same_graph(const std::vector<EDGE>& edges, const GRAPH_CONTENT& expected, uint32_t elements = ELEMENTS) {
    const struct {
        int arena_threads;
        size_t process_threads;
    } runs[] = {{1, 0}, {4, 0}, {4, 1}};
    for (const size_t part_size : {size_t(1), size_t(64), size_t(1000)}) {
        for (const auto& run : runs) {
            std::optional<tbb::global_control> limit;
            if (run.process_threads) limit.emplace(tbb::global_control::max_allowed_parallelism, run.process_threads);
            tbb::task_arena arena(run.arena_threads);
            arena.execute([&] {
                EXPECT_TRUE(content_of(*graph_of(edges, part_size, elements)) == expected)
                    << part_size << " per part, " << run.arena_threads << " threads, process limit " << run.process_threads;
            });
        }
    }
}

// Also among many elements, whose rows the layout sorts in several blocks.
TEST(DdbRouteGraphLayout, EdgesAddedByPartsKeepTheOrderOfAddingThemOneByOne) {
    for (const uint32_t elements : {ELEMENTS, 50000u}) {
        const std::vector<EDGE> edges = mixed_edges(elements);
        const GRAPH_CONTENT expected = content_of(*graph_of(edges, 0, elements));
        // Edges added one by one, several batches of them, land in their rows in the order they came.
        EXPECT_TRUE(expected == rows_in_order_of(edges, elements)) << elements;
        // Element 0's row is long and starts with the first edge added (0 -> 1).
        ASSERT_GT(expected.fanouts[0].size(), 500u);
        EXPECT_EQ(std::get<0>(expected.fanouts[0][0]), dygr_gid_of_node(1));
        expect_parts_give_the_same_graph(edges, expected, elements);
    }
}

// Runs of edges from one driver and runs into one load, of lengths that straddle the batches a
// task hands over, with purely redundant edges inside the runs, keep their order too.
TEST(DdbRouteGraphLayout, RunsOfEdgesFromOneDriverOrIntoOneLoadKeepTheirOrder) {
    std::vector<EDGE> edges;
    for (uint32_t run = 0; run < 60; ++run) {
        const uint32_t length = 1 + (run * 29) % 97, shared = (run * 53) % ELEMENTS;
        for (uint32_t k = 0; k < length; ++k) {
            const uint32_t other = (run * 7 + k * 13) % ELEMENTS;
            const bool redundant = k % 9 == 4;
            edges.push_back(run % 2 ? EDGE{shared, other, DYGR_GRAPH_TYPE_CRF, redundant} : EDGE{other, shared, DYGR_GRAPH_TYPE_CRF, redundant});
        }
    }
    const GRAPH_CONTENT expected = rows_in_order_of(edges);
    EXPECT_TRUE(content_of(*graph_of(edges, 0)) == expected);
    expect_parts_give_the_same_graph(edges, expected);
}

// An edge that names no element is refused when the graph is laid out, also one whose target is
// beyond what an edge can hold, and one that follows an edge sharing its other end (a run from
// one driver or into one load), on one thread and on several; so is an element whose position or
// index does not fit its record.
TEST(DdbRouteGraphLayout, RefusesEdgesAndElementsThatDoNotFit) {
    const struct {
        uint32_t from, to;
    } edges[] = {{ELEMENTS, 0}, {0, ELEMENTS}, {0, DYGR_EDGE_LIST::MAX_ELEMENTS + 1}, {0, ~0u}};
    for (const auto& e : edges) {
        for (const bool in_run : {false, true}) {
            for (const int threads : {1, 4}) {
                DYGR_ROUTE_GRAPH_BUILDER builder;
                for (uint32_t id = 0; id < ELEMENTS; ++id) builder.add_element(DEV_ELEMENT_WIRE_SHORT, 0, 0, int(id));
                if (in_run) builder.add_edge(std::min(e.from, 1u), std::min(e.to, 1u), DYGR_GRAPH_TYPE_CRF);
                builder.add_edge(e.from, e.to, DYGR_GRAPH_TYPE_CRF);
                tbb::task_arena(threads).execute([&] {
                    EXPECT_THROW(builder.build(), std::out_of_range) << e.from << " -> " << e.to << ", in a run " << in_run << ", " << threads << " threads";
                });
            }
        }
    }
    const struct {
        int x, y, index;
    } elements[] = {{-1, 0, 0}, {0, 65536, 0}, {0, 0, 70000}};
    for (const auto& e : elements)
        EXPECT_THROW(DYGR_ROUTE_GRAPH_BUILDER().add_element(DEV_ELEMENT_WIRE_SHORT, e.x, e.y, e.index), std::length_error)
            << e.x << " " << e.y << " " << e.index;
}

// Each field of an element's record holds values up to its width and refuses the next one; an
// element with its fields at their limits reads back whole, its row and its neighbours' untouched.
TEST(DdbRouteGraphLayout, ElementFieldsHoldValuesUpToTheirWidths) {
    constexpr int POSITION = (1 << DYGR_ROUTE_ELEMENT::POSITION_BITS) - 1, KIND = (1 << DYGR_ROUTE_ELEMENT::KIND_BITS) - 1,
                  INDEX = (1 << DYGR_ROUTE_ELEMENT::INDEX_BITS) - 1;
    const struct {
        int kind, x, y, index;
        bool fits;
    } cases[] = {
        {KIND, 1, 2, 3, true},   {KIND + 1, 1, 2, 3, false},         {-1, 1, 2, 3, false},
        {1, POSITION, 2, 3, true}, {1, POSITION + 1, 2, 3, false},
        {1, 2, POSITION, 3, true}, {1, 2, POSITION + 1, 3, false},
        {1, 2, 3, INDEX, true},  {1, 2, 3, INDEX + 1, false},       {1, 2, 3, -1, false},
        {KIND, POSITION, POSITION, INDEX, true},
    };
    for (const auto& c : cases) {
        const DYGR_ROUTE_NODE node(static_cast<DEV_ELEMENT_ENUM>(c.kind), c.x, c.y, c.index);
        const auto label = testing::Message() << c.kind << " " << c.x << " " << c.y << " " << c.index;
        DYGR_ROUTE_GRAPH_BUILDER builder;
        if (!c.fits) {
            EXPECT_THROW(builder.add_element(node.get_element_enum(), c.x, c.y, c.index), std::length_error) << label;
            continue;
        }
        const DYGR_ROUTE_NODE before(DEV_ELEMENT_WIRE_SHORT, 0, 0, 0), after(DEV_ELEMENT_WIRE_LONG, 0, 0, 0);
        for (const DYGR_ROUTE_NODE& n : {before, node, after}) builder.add_element(n.get_element_enum(), n.get_x(), n.get_y(), n.get_index());
        builder.add_edge(0, 1, DYGR_GRAPH_TYPE_CRF);
        builder.add_edge(1, 2, DYGR_GRAPH_TYPE_CLOCK);
        const auto graph = builder.build();
        const DYGR_ROUTE_ELEMENT& element = *graph->get_dygr_route_element(1);
        EXPECT_TRUE(element.get_route_node() == node) << label;
        EXPECT_TRUE(graph->get_dygr_route_element(0)->get_route_node() == before) << label;
        EXPECT_TRUE(graph->get_dygr_route_element(2)->get_route_node() == after) << label;
        EXPECT_EQ(graph->find_node(node), 1) << label;
        EXPECT_EQ(element.get_node_id(), 1u) << label;
        ASSERT_EQ(element.get_fanout_size(), 1u) << label;
        EXPECT_EQ(element.get_fanout_incl_purely_redundant_edges(0), dygr_gid_of_node(2)) << label;
        EXPECT_EQ(element.get_fanout_graph_type(0), DYGR_GRAPH_TYPE_CLOCK) << label;
        ASSERT_EQ(element.get_fanin_size(), 1u) << label;
        EXPECT_EQ(element.get_fanin(0), dygr_gid_of_node(0)) << label;
    }
}

// An element's real fanouts are its row less its purely redundant edges, whether their count fits
// the record's field or, past its top value, is listed aside.
TEST(DdbRouteGraphLayout, CountsRealFanoutsBesideAnyNumberOfRedundantOnes) {
    constexpr uint32_t LISTED = DYGR_ROUTE_ELEMENT::REDUNDANT_LISTED;
    const struct {
        uint32_t real, redundant;
    } rows[] = {{0, 0}, {2, 0}, {0, 1}, {3, LISTED - 1}, {1, LISTED}, {0, LISTED}, {4, LISTED + 2}};
    DYGR_ROUTE_GRAPH_BUILDER builder;
    const uint32_t load = builder.add_element(DEV_ELEMENT_WIRE_SHORT, 0, 0, 0);
    for (size_t i = 0; i < std::size(rows); ++i) builder.add_element(DEV_ELEMENT_WIRE_SHORT, 1, 0, int(i));
    // Real and redundant edges alternate while both last.
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        const uint32_t pairs = std::min(rows[i].real, rows[i].redundant);
        for (uint32_t k = 0; k < rows[i].real + rows[i].redundant; ++k)
            builder.add_edge(i + 1, load, DYGR_GRAPH_TYPE_CRF, k < 2 * pairs ? k % 2 == 1 : rows[i].redundant > rows[i].real);
    }
    const auto graph = builder.build();
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        const DYGR_ROUTE_ELEMENT& driver = *graph->get_dygr_route_element(i + 1);
        EXPECT_EQ(driver.get_fanout_size(), rows[i].real) << rows[i].real << " + " << rows[i].redundant;
        EXPECT_EQ(driver.get_fanout_size_incl_purely_redundant_edges(), rows[i].real + rows[i].redundant);
    }
    uint32_t real = 0;
    for (const auto& row : rows) real += row.real;
    EXPECT_EQ(graph->get_dygr_route_element(load)->get_fanin_size(), real);
}

// Graphs take slots among the live graphs until all are taken; the graph that takes the last slot
// reads its elements' rows like any other, and a slot given back is taken again.
TEST(DdbRouteGraphLayout, LiveGraphsTakeSlotsUpToTheLimit) {
    constexpr size_t SLOTS = size_t(1) << DYGR_ROUTE_ELEMENT::SLOT_BITS;
    std::vector<std::unique_ptr<DYGR_ROUTE_GRAPH>> live;
    try {
        while (live.size() <= SLOTS) live.push_back(std::make_unique<DYGR_ROUTE_GRAPH>());
    } catch (const std::length_error&) {
    }
    ASSERT_LE(live.size(), SLOTS);  // graphs held elsewhere in the process take the others
    ASSERT_FALSE(live.empty());
    live.pop_back();  // gives back the last slot taken
    DYGR_ROUTE_GRAPH_BUILDER builder;
    builder.add_element(DEV_ELEMENT_WIRE_SHORT, 3, 4, 5);
    builder.add_element(DEV_ELEMENT_WIRE_LONG, 6, 7, 8);
    builder.add_edge(0, 1, DYGR_GRAPH_TYPE_CRF);
    builder.add_edge(0, 1, DYGR_GRAPH_TYPE_CRF, true);
    const auto graph = builder.build();
    EXPECT_THROW(std::make_unique<DYGR_ROUTE_GRAPH>(), std::length_error);
    const DYGR_ROUTE_ELEMENT& driver = *graph->get_dygr_route_element(0);
    const DYGR_ROUTE_ELEMENT& load = *graph->get_dygr_route_element(1);
    EXPECT_EQ(driver.get_node_id(), 0u);
    EXPECT_EQ(load.get_node_id(), 1u);
    EXPECT_EQ(driver.get_fanout_size(), 1u);
    ASSERT_EQ(driver.get_fanout_size_incl_purely_redundant_edges(), 2u);
    EXPECT_EQ(driver.get_fanout_incl_purely_redundant_edges(1), dygr_gid_of_node(1));
    ASSERT_EQ(load.get_fanin_size(), 1u);
    EXPECT_EQ(load.get_fanin(0), dygr_gid_of_node(0));
    EXPECT_TRUE(load.get_route_node() == DYGR_ROUTE_NODE(DEV_ELEMENT_WIRE_LONG, 6, 7, 8));
}

// A row holds at most 65,535 edges: more real edges from one element (or into one), or real and
// purely redundant edges that together pass it, are refused when the graph is laid out.
TEST(DdbRouteGraphLayout, RefusesRowsLongerThanARecordHolds) {
    const struct {
        uint32_t real, redundant;
    } rows[] = {{65536, 0}, {40000, 30000}};
    for (const auto& row : rows) {
        DYGR_ROUTE_GRAPH_BUILDER builder;
        builder.add_element(DEV_ELEMENT_WIRE_SHORT, 0, 0, 0);
        builder.add_element(DEV_ELEMENT_WIRE_SHORT, 0, 0, 1);
        for (uint32_t i = 0; i < row.real + row.redundant; ++i) builder.add_edge(0, 1, DYGR_GRAPH_TYPE_CRF, i >= row.real);
        EXPECT_THROW(builder.build(), std::length_error) << row.real << " + " << row.redundant;
    }
}

// A look-up whose position or index lies beyond what an element holds finds nothing, not the
// element those values would wrap to.
TEST(DdbRouteGraphLayout, FindsOnlyTheNodeAsked) {
    DYGR_ROUTE_GRAPH_BUILDER builder;
    builder.add_element(DEV_ELEMENT_WIRE_SHORT, 3, 4, 5);
    builder.add_element(DEV_ELEMENT_WIRE_LONG, 3, 4, 5);
    const auto graph = builder.build();
    const struct {
        DYGR_ROUTE_NODE node;
        int64_t id;
    } cases[] = {
        {{DEV_ELEMENT_WIRE_SHORT, 3, 4, 5}, 0},         {{DEV_ELEMENT_WIRE_LONG, 3, 4, 5}, 1},
        {{DEV_ELEMENT_WIRE_SHORT, 3 + 65536, 4, 5}, -1}, {{DEV_ELEMENT_WIRE_SHORT, 3, 4 - 65536, 5}, -1},
        {{DEV_ELEMENT_WIRE_SHORT, 3, 4, 5 + 65536}, -1}, {{DEV_ELEMENT_WIRE_SHORT, 3, 4, 6}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graph->find_node(c.node), c.id) << c.node.get_x() << " " << c.node.get_y() << " " << c.node.get_index();
}

// Elements added out of key order (kinds, columns and rows descending, indices mixed) are all
// found; of two elements with the same kind, position and index the first added is.
TEST(DdbRouteGraphLayout, FindsNodesAddedInAnyOrder) {
    const DYGR_ROUTE_NODE nodes[] = {
        {DEV_ELEMENT_WIRE_LONG, 2, 1, 0}, {DEV_ELEMENT_WIRE_SHORT, 2, 1, 7}, {DEV_ELEMENT_WIRE_SHORT, 2, 1, 3},
        {DEV_ELEMENT_WIRE_SHORT, 2, 0, 9}, {DEV_ELEMENT_WIRE_SHORT, 0, 5, 1}, {DEV_ELEMENT_WIRE_SHORT, 2, 1, 3},
        {DEV_ELEMENT_WIRE_LONG, 0, 0, 0},
    };
    const int64_t first_of_twins = 2;
    DYGR_ROUTE_GRAPH_BUILDER builder;
    for (const DYGR_ROUTE_NODE& node : nodes) builder.add_element(node.get_element_enum(), node.get_x(), node.get_y(), node.get_index());
    const auto graph = builder.build();
    for (int64_t id = 0; id < int64_t(std::size(nodes)); ++id)
        EXPECT_EQ(graph->find_node(nodes[id]), nodes[id] == nodes[first_of_twins] ? first_of_twins : id) << id;
    EXPECT_EQ(graph->find_node({DEV_ELEMENT_WIRE_SHORT, 2, 1, 4}), -1);
    EXPECT_EQ(graph->find_node({DEV_ELEMENT_WIRE_LONG, 2, 0, 0}), -1);
}

// Elements added tile by tile are found in their tile's run, those after the first one out of
// tile order in the sorted list; a twin in either place yields the first added, and a tile
// without the key (empty, or past the grid) yields nothing.
TEST(DdbRouteGraphLayout, FindsNodesInTileRunsAndAfterThem) {
    const DYGR_ROUTE_NODE nodes[] = {
        {DEV_ELEMENT_WIRE_SHORT, 0, 0, 0}, {DEV_ELEMENT_WIRE_SHORT, 0, 0, 1}, {DEV_ELEMENT_WIRE_SHORT, 0, 0, 0},
        {DEV_ELEMENT_WIRE_LONG, 1, 1, 0},  {DEV_ELEMENT_WIRE_SHORT, 1, 0, 2}, {DEV_ELEMENT_WIRE_LONG, 1, 1, 0},
        {DEV_ELEMENT_WIRE_SHORT, 0, 0, 1},
    };
    DYGR_ROUTE_GRAPH_BUILDER builder;
    for (const DYGR_ROUTE_NODE& node : nodes) builder.add_element(node.get_element_enum(), node.get_x(), node.get_y(), node.get_index());
    const auto graph = builder.build();
    const struct {
        DYGR_ROUTE_NODE node;
        int64_t id;
    } cases[] = {
        {nodes[0], 0}, {nodes[1], 1}, {nodes[3], 3}, {nodes[4], 4},
        {{DEV_ELEMENT_WIRE_SHORT, 0, 1, 0}, -1}, {{DEV_ELEMENT_WIRE_SHORT, 1, 1, 0}, -1},
        {{DEV_ELEMENT_WIRE_LONG, 2, 0, 0}, -1},  {{DEV_ELEMENT_WIRE_SHORT, 0, 0, 2}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graph->find_node(c.node), c.id) << c.node.get_x() << " " << c.node.get_y() << " " << c.node.get_index();
}

// Each base family's die (family 50 with its LAB clock lines) on one and on four threads: its
// elements, edges, sites, ports, pads and blacklist.
TEST(DdbRouteGraphLayout, GeneratedDieIsTheSameOnAnyNumberOfThreads) {
    for (const char* part : {"KO804-6", "KH840-6", "KP885-12"}) {
        const auto build = [&](int threads) {
            std::shared_ptr<DEV_DEVICE> device;
            tbb::task_arena(threads).execute([&] { device = ddb_create_device(dev_find_part_by_name(part), 26, 22); });
            return device;
        };
        const auto one = build(1), four = build(4);
        const DYGR_DIE_INFO* a = one->get_die_info()->get_dygr_die_info();
        const DYGR_DIE_INFO* b = four->get_die_info()->get_dygr_die_info();
        EXPECT_TRUE(content_of(*a->get_route_info()->get_route_graph(0)) == content_of(*b->get_route_info()->get_route_graph(0))) << part;
        EXPECT_EQ(a->get_blacklist_source(), b->get_blacklist_source()) << part;
        const auto blocks_a = a->get_place_info()->get_place_blocks(), blocks_b = b->get_place_info()->get_place_blocks();
        ASSERT_EQ(blocks_a.size(), blocks_b.size()) << part;
        const auto site_of = [](const DYGR_PLACE_BLOCK& s) {
            return std::tuple(s.get_element_enum(), s.get_x(), s.get_y(), s.get_z(), s.get_height(), s.get_clock_region());
        };
        const auto pad_of = [](const DEV_PAD& pad) { return std::tuple(pad.get_global_id(), pad.get_partner_global_id(), pad.get_lane_sites()); };
        const auto &pads_a = one->get_pad_info()->get_pads(), &pads_b = four->get_pad_info()->get_pads();
        ASSERT_EQ(pads_a.size(), pads_b.size()) << part;
        for (size_t i = 0; i < pads_a.size(); ++i) EXPECT_EQ(pad_of(pads_a[i]), pad_of(pads_b[i])) << part << " pad " << i;
        for (size_t gid = 0; gid < blocks_a.size(); ++gid) {
            ASSERT_EQ(site_of(blocks_a[gid]), site_of(blocks_b[gid])) << part << " site " << gid;
            const auto ports_a = a->get_place_info()->get_ports(DEV_GID(gid)), ports_b = b->get_place_info()->get_ports(DEV_GID(gid));
            ASSERT_EQ(ports_a.size(), ports_b.size()) << part << " site " << gid;
            for (size_t i = 0; i < ports_a.size(); ++i)
                ASSERT_TRUE(ports_a[i].name == ports_b[i].name && ports_a[i].gid == ports_b[i].gid) << part << " site " << gid;
        }
    }
}

}  // namespace
