// The fanout limits a generated device gives its routing elements: the kind's limit everywhere,
// and on base family 50 the LAB routing block's limit where it starts a tree and the short
// wire's limit where it reaches no LAB routing block.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_fanout_limits.h"
#include "ddb/ddb_dygr.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Looks one hop ahead along the fanouts, purely redundant edges included. An element without
// fanouts gives false, which puts it among the wires that do not reach a LAB routing block.
bool drives_kind(const DYGR_ROUTE_GRAPH& graph, const DYGR_ROUTE_ELEMENT& element, DEV_ELEMENT_ENUM kind) {
    for (uint32_t i = 0; i < element.get_fanout_size(); ++i)
        if (graph.get_dygr_route_element(dygr_node_of_gid(element.get_fanout_incl_purely_redundant_edges(i)))->get_element_enum() == kind)
            return true;
    return false;
}

// The order of the enumerators is the order of the predicates in pick(), which uses them as an
// index.
enum class PICK { LAB_ROUTING_BLOCK, SHORT_WIRE_INTO_LAB, SHORT_WIRE_OFF_LAB, LONG_WIRE };

// The first element of the graph that fits the pick.
uint32_t pick(const DYGR_ROUTE_GRAPH& graph, PICK what) {
    // A predicate must stand at the position of its PICK value, so a new pick needs its entry at
    // the same place in both lists. The two short wire predicates are exact opposites on whether
    // the wire drives a LAB_RE element.
    const std::function<bool(const DYGR_ROUTE_ELEMENT&)> fits[] = {
        [](const DYGR_ROUTE_ELEMENT& e) { return e.get_element_enum() == DEV_ELEMENT_LAB_RE; },
        [&](const DYGR_ROUTE_ELEMENT& e) {
            return e.get_element_enum() == DEV_ELEMENT_WIRE_SHORT && drives_kind(graph, e, DEV_ELEMENT_LAB_RE);
        },
        [&](const DYGR_ROUTE_ELEMENT& e) {
            return e.get_element_enum() == DEV_ELEMENT_WIRE_SHORT && !drives_kind(graph, e, DEV_ELEMENT_LAB_RE);
        },
        [](const DYGR_ROUTE_ELEMENT& e) { return e.get_element_enum() == DEV_ELEMENT_WIRE_LONG; },
    };
    // Nodes are tried in rising order, so the same die yields the same element on each run.
    for (uint32_t node = 0; node < graph.get_num_elements(); ++node)
        if (fits[static_cast<int>(what)](*graph.get_dygr_route_element(node))) return node;
    // The failure is recorded, but the caller still receives node 0 and continues with it.
    ADD_FAILURE() << "the die has no such element";
    return 0;
}

}  // namespace

TEST(DdbDevFanoutLimits, GeneratedDevicesGiveEachElementItsFamilysLimit) {
    // The parts share the kinds and differ in the rules. On KH840-6 a LAB routing block may drive
    // 8 when the fabric feeds it but only 5 when it starts a tree, and a short wire that reaches
    // none is held to 1. On KO804-6 the same picks keep their kind's limit, 8 and 12, in both
    // columns.
    const struct {
        const char* part;
        PICK element;
        int limit_fed_by_fabric;
        int limit_starting_tree;
    } cases[] = {
        {"KH840-6", PICK::LAB_ROUTING_BLOCK, 8, 5},
        {"KH840-6", PICK::SHORT_WIRE_INTO_LAB, 12, 12},
        {"KH840-6", PICK::SHORT_WIRE_OFF_LAB, 1, 1},
        {"KH840-6", PICK::LONG_WIRE, 10, 10},
        {"KO804-6", PICK::LAB_ROUTING_BLOCK, 8, 8},
        {"KO804-6", PICK::SHORT_WIRE_OFF_LAB, 12, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.part << " pick " << static_cast<int>(c.element));
        // The explicit small size keeps each case quick, since a new device is built for every
        // row.
        const auto device = ddb_create_device(dev_find_part_by_name(c.part), 12, 10);
        const DYGR_ROUTE_GRAPH& graph = *device->get_die_info()->get_dygr_die_info()->get_route_info()->get_route_graph(0);
        // The limits need both sources: the descriptors give the limit of a kind, and the graph
        // shows what an element drives.
        const DYGR_FANOUT_LIMITS limits(graph, device->get_basic_info()->get_element_descs());
        const uint32_t node = pick(graph, c.element);
        // The second argument tells whether the element starts a tree, and only the LAB routing
        // block on KH840-6 answers differently for it.
        EXPECT_EQ(limits.limit(node, false), c.limit_fed_by_fabric);
        EXPECT_EQ(limits.limit(node, true), c.limit_starting_tree);
    }
}

TEST(DdbDevFanoutLimits, KindsWithoutALimitHaveNone) {
    const auto device = ddb_create_device(dev_find_part_by_name("KH840-6"), 12, 10);
    const DYGR_ROUTE_GRAPH& graph = *device->get_die_info()->get_dygr_die_info()->get_route_info()->get_route_graph(0);
    const DYGR_FANOUT_LIMITS limits(graph, device->get_basic_info()->get_element_descs());
    for (uint32_t node = 0; node < graph.get_num_elements(); ++node) {
        // Cell inputs stand for the kinds without a limit. The first one found is checked, then
        // the search ends.
        if (graph.get_dygr_route_element(node)->get_element_enum() != DEV_ELEMENT_CELL_INPUT) continue;
        EXPECT_EQ(limits.limit(node, true), DYGR_FANOUT_LIMITS::NO_LIMIT);
        break;
    }
    // Node numbers end at the count minus one, so this asks for an element just past the end and
    // must get NO_LIMIT instead of reading out of range.
    EXPECT_EQ(limits.limit(graph.get_num_elements(), false), DYGR_FANOUT_LIMITS::NO_LIMIT) << "no such element";
}
