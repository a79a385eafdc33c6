/*
 * Flattens the routing trees of a chip into segments and prunes a segment to the sinks still
 * wanted. read_route_segments walks each root's tree with an explicit stack, opening a segment at
 * the root and at every further output port it reaches. Elements name their parents by index and
 * stand after them, and kept_elements needs that order to renumber what survives in one pass.
 * merged_registers works on the routing directly, from its marked nodes.
 */
#include "fitter/route/fitter_route_segments.h"

#include "ddb/ddb_dygr_route_graph.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

bool is_output_port(const CDB_RE_ROUTING& routing, int32_t node) {
    const int32_t element = routing.nodes[node].value;
    // The port test must come first: only a port element may index port_info.
    return cdb_re_is_port_element(element) && routing.port_info[static_cast<size_t>(element)].kind == CDB_RE_PORT_KIND::OUTPUT;
}

}  // namespace

std::vector<ROUTE_SEGMENT> read_route_segments(const CDB_RE_ROUTING& routing) {
    std::vector<ROUTE_SEGMENT> segments;
    struct PENDING {
        int32_t node;
        // An index rather than a pointer, since opening another segment may reallocate the vector.
        size_t segment;
        int32_t parent;  // element index in the segment
    };
    std::vector<PENDING> pending;
    const auto open_segment = [&](int32_t node) {
        ROUTE_SEGMENT& segment = segments.emplace_back();
        segment.root = node;
        if (is_output_port(routing, node)) segment.source = static_cast<const CDB_ATOM_OTERM*>(routing.node_terminal(node));
        return segments.size() - 1;
    };
    for (int32_t root = routing.first_root(); root != CDB_RE_NONE; root = routing.nodes[root].next_sibling) {
        pending.push_back({root, open_segment(root), -1});
        while (!pending.empty()) {
            const PENDING at = pending.back();
            pending.pop_back();
            const int32_t element = routing.nodes[at.node].value;
            size_t segment = at.segment;
            int32_t parent = at.parent;
            if (cdb_re_is_wire_element(element)) {
                ROUTE_SEGMENT& s = segments[segment];
                // For an output port over wire A, with wires B and C below A, the list becomes A
                // (-1), B (0), C (0).
                s.elements.push_back({dygr_node_of_gid(static_cast<uint32_t>(element)), parent, {}, true});
                s.routing_nodes.push_back(at.node);
                parent = static_cast<int32_t>(s.elements.size() - 1);
            } else if (cdb_re_is_port_element(element) && !is_output_port(routing, at.node)) {
                segments[segment].sinks.push_back(static_cast<const CDB_ATOM_ITERM*>(routing.node_terminal(at.node)));
                segments[segment].element_parent_of_sink.push_back(parent);
                segment = SIZE_MAX;  // below a data input: a register's output starts its own segment
            } else if (is_output_port(routing, at.node) && at.node != root) {
                segment = open_segment(at.node);
                parent = -1;
            }
            // Children go on the stack last first, so they are visited in order.
            const size_t first_child = pending.size();
            for (int32_t c = routing.nodes[at.node].first_child; c != CDB_RE_NONE; c = routing.nodes[c].next_sibling) {
                // Below a data input only output ports are followed. Each opens its own segment
                // when popped, so the segment index pushed with it here is just a filler.
                if (segment == SIZE_MAX && !is_output_port(routing, c)) continue;
                pending.push_back({c, segment == SIZE_MAX ? at.segment : segment, segment == SIZE_MAX ? -1 : parent});
            }
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first_child), pending.end());
        }
    }
    return segments;
}

std::vector<ROUTE_TREE_NODE> kept_elements(const ROUTE_SEGMENT& segment, const std::function<bool(const CDB_ATOM_ITERM*)>& keep) {
    std::vector<bool> used(segment.elements.size(), false);
    for (size_t s = 0; s < segment.sinks.size(); ++s) {
        if (!keep(segment.sinks[s])) continue;
        // Stopping at a used element is enough, because the walk that marked it went on to mark
        // its ancestors. A sink with parent -1 marks nothing.
        for (int32_t at = segment.element_parent_of_sink[s]; at >= 0 && !used[static_cast<size_t>(at)];
             at = segment.elements[static_cast<size_t>(at)].parent)
            used[static_cast<size_t>(at)] = true;
    }
    std::vector<ROUTE_TREE_NODE> kept;
    std::vector<int32_t> new_index(segment.elements.size(), -1);
    for (size_t i = 0; i < segment.elements.size(); ++i) {
        if (!used[i]) continue;
        ROUTE_TREE_NODE node = segment.elements[i];
        // A used element's parent is used too and stands earlier, so its new index is already set.
        // Keeping A, C and D of A (-1), B (0), C (0), D (2) gives parents -1, 0 and 1.
        node.parent = node.parent >= 0 ? new_index[static_cast<size_t>(node.parent)] : -1;
        new_index[i] = static_cast<int32_t>(kept.size());
        kept.push_back(node);
    }
    return kept;
}

std::vector<const CDB_ATOM_NODE*> merged_registers(const CDB_RE_ROUTING& routing) {
    std::vector<const CDB_ATOM_NODE*> registers;
    for (int32_t node = 0; node < routing.route_ids_end(); ++node) {
        if (routing.is_free(node) || !routing.is_marked(node)) continue;
        // Of a marked pair only the upper node passes, the one its partner hangs directly below.
        // That lists a register once and makes the terminal cast below an input terminal.
        if (routing.nodes[routing.map_marked_node(node)].parent != node) continue;
        registers.push_back(static_cast<const CDB_ATOM_ITERM*>(routing.node_terminal(node))->get_my_node());
    }
    return registers;
}
