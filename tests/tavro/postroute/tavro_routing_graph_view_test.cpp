// The core-fabric view of a routing: which nodes it holds, their view parents, and the walk that
// lists a node's view children and then the next tree of the view.
#include "postroute/tavro_routing_graph_view.h"

#include "tavro_routing_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

enum : uint32_t { A, B, C, D, E };

TEST(TavroRoutingGraphView, HoldsWiresLinkedByCoreFabricEdges) {
    TAVRO_TEST_DIE die;
    die.elements = {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT,
                    DEV_ELEMENT_WIRE_SHORT};
    die.edges = {{A, B}, {A, C}, {B, E}, {D, E}, {A, D, DYGR_GRAPH_TYPE_DEDICATED}};
    TAVRO_ROUTING_FIXTURE f("KP885-12", die);
    // ~ > A > {B > E, D, C, placeholder};  ~ > D > E.
    std::map<std::string, int32_t> id;
    id["A"] = f.wire(f.virtual_source(), A);
    id["B"] = f.wire(id["A"], B);
    id["E"] = f.wire(id["B"], E);
    id["D"] = f.wire(id["A"], D);
    id["C"] = f.wire(id["A"], C);
    id["placeholder"] = f.modifier->insert_virtual_sink(id["A"]);
    id["D2"] = f.wire(f.virtual_source(), D);
    id["E2"] = f.wire(id["D2"], E);
    const TAVRO_ROUTING_GRAPH_VIEW view(&f.routing(), f.routing().get_dygr_route_info(), DYGR_GRAPH_TYPE_CRF);

    const auto name_of = [&](int32_t node) {
        for (const auto& [name, value] : id) {
            if (value == node) return name;
        }
        return std::string(node == CDB_RE_NONE ? "none" : "other");
    };
    const struct {
        const char* node;
        bool contained;
        const char* parent;
        const char* next;
    } cases[] = {
        {"A", true, "none", "D2"},   // no view parent: the next tree of the view
        {"B", true, "A", "C"},       // D's link from A is dedicated
        {"E", true, "B", "none"},
        {"D", false, "none", "D2"},
        {"C", true, "A", "none"},    // the placeholder after it is no wire
        {"placeholder", false, "none", "D2"},
        {"D2", true, "none", "none"},
        {"E2", true, "D2", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        const int32_t node = id.at(c.node);
        EXPECT_EQ(view.contains(node), c.contained);
        EXPECT_EQ(name_of(view.parent(node)), c.parent);
        EXPECT_EQ(name_of(view.next(node)), c.next);
    }
    std::vector<std::string> listed;
    for (int32_t node : view.nodes()) listed.push_back(name_of(node));
    EXPECT_EQ(listed, (std::vector<std::string>{"A", "B", "E", "C", "D2", "E2"}));
}

}  // namespace
