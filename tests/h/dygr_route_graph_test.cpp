// Fanout and fan-in edges of routing-graph elements, by mode, and the real fanouts of an element
// by fanout kind with the iterator's internal errors.
#include "dygr_route_graph_sys.h"
#include "dygr_route_objects_sys.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 0 -> 1 (real), 0 -> 2 (purely redundant), 1 -> 2 (real); 2 has no fanout.
std::unique_ptr<DYGR_ROUTE_GRAPH> small_graph() {
    // Edges name elements by the order in which they were added, 0 to 2. The fourth argument of
    // add_edge marks an edge as purely redundant; without it the edge is real.
    DYGR_ROUTE_GRAPH_BUILDER builder;
    for (int i = 0; i < 3; ++i) builder.add_element(static_cast<DEV_ELEMENT_ENUM>(1), i, 0, 0);
    builder.add_edge(0, 1, DYGR_GRAPH_TYPE_CRF);
    builder.add_edge(0, 2, DYGR_GRAPH_TYPE_CRF, true);
    builder.add_edge(1, 2, DYGR_GRAPH_TYPE_CRF);
    return builder.build();
}

// Collects a range in its own order, so the tests compare order as well as content. The loop asks
// the iterators for equality alone, not for an operator for inequality.
template <class RANGE>
std::vector<DYGR_ROUTE_EDGE> edges(const RANGE& range) {
    std::vector<DYGR_ROUTE_EDGE> result;
    for (auto it = range.begin(); !(it == range.end()); ++it) result.push_back(*it);
    return result;
}

TEST(DygrRouteGraphEdges, FanoutAndFaninByMode) {
    const auto graph = small_graph();
    ASSERT_TRUE(graph->has_purely_redundant_edges());
    // Mode 0 reads an element's own edges and mode 1 the template's. They agree for element 0 but
    // not for element 2, which has no fanout: its own list is empty, while the template gives the
    // edge {2, 2, true} from the element to itself. Fan-in of 2 in mode 0 leaves out 0 -> 2,
    // because that edge is purely redundant.
    struct CASE {
        const char* what;
        bool fanout;
        uint32_t node;
        int32_t mode;
        std::vector<DYGR_ROUTE_EDGE> expected;
    };
    const CASE cases[] = {
        {"fanout, own edges", true, 0, 0, {{0, 1, false}, {0, 2, true}}},
        {"fanout, template", true, 0, 1, {{0, 1, false}, {0, 2, true}}},
        {"fanout, template of an element without fanout", true, 2, 1, {{2, 2, true}}},
        {"fanout, own edges of an element without fanout", true, 2, 0, {}},
        {"fan-in, mode 0 (real edges only)", false, 2, 0, {{1, 2, false}}},
    };
    for (const CASE& c : cases) {
        const auto found = c.fanout ? edges(dygr_route_fanout(*graph, c.node, c.mode)) : edges(dygr_route_fanin(*graph, c.node, c.mode));
        EXPECT_EQ(found, c.expected) << c.what;
    }
}

TEST(DygrRouteGraphEdges, FaninInAnotherModeIsAnInternalError) {
    const auto graph = small_graph();
    MSG_INTERNAL_ERROR::clear_reports();
    // The range is walked as well as made, so the error is caught whether the mode is refused at
    // the call or during the walk.
    EXPECT_INTERNAL_ERROR(edges(dygr_route_fanin(*graph, 2, 2)), "Unhandled mode");
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].file, "h/dygr_route_graph_sys");
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].line, 450);
}

std::vector<DEV_GID> fanouts(const DYGR_ROUTE_GRAPH& graph, uint32_t node, int kind) {
    std::vector<DEV_GID> result;
    for (const DEV_GID gid : dygr_real_fanouts(graph, node, kind)) result.push_back(gid);
    return result;
}

// Only edges that aren't purely redundant count. Element 0 therefore yields 1 and not 2 for both
// kinds, and element 2 yields nothing even for kind 1, where the edge range above still shows its
// redundant edge to itself.
TEST(DygrRealFanouts, TheRealEdgesByFanoutKind) {
    const auto graph = small_graph();
    const struct {
        const char* what;
        uint32_t node;
        int kind;
        std::vector<DEV_GID> expected;
    } cases[] = {
        {"own edges leave the purely redundant one out", 0, 0, {dygr_gid_of_node(1)}},
        {"template edges likewise", 0, 1, {dygr_gid_of_node(1)}},
        {"an element without fanout has none, also in the template", 2, 1, {}},
        {"one real edge", 1, 0, {dygr_gid_of_node(2)}},
    };
    for (const auto& c : cases) EXPECT_EQ(fanouts(*graph, c.node, c.kind), c.expected) << c.what;
}

TEST(DygrRealFanouts, AnotherKindOrAReadAtTheEndIsAnInternalError) {
    const auto graph = small_graph();
    EXPECT_INTERNAL_ERROR(fanouts(*graph, 0, 2), "unhandled");
    // Element 0 has a real fanout, yet its end iterator must not be read.
    EXPECT_INTERNAL_ERROR(*dygr_real_fanouts(*graph, 0, 0).end(), "!m_is_end");
    MSG_INTERNAL_ERROR::clear_reports();
    // Element 2 has no fanouts, so begin() already stands at the end and reading it breaks the
    // same condition.
    EXPECT_INTERNAL_ERROR(*dygr_real_fanouts(*graph, 2, 0).begin(), "!m_is_end");
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].file, "h/dygr_route_objects_sys");
}

}  // namespace
