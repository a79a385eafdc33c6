#include "fitter/route/fitter_route_kept.h"

#include "fitter/route/fitter_route_terminals.h"
#include "parallel_hand_off.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <optional>

namespace {

// What the judging of one segment after another reuses.
struct SEGMENT_SCRATCH {
    std::vector<bool> linked;          // per element: joined to its parent, or at the top to the source, by a graph edge
    std::vector<bool> hangs;           // per element: it and every element above it are linked
    std::vector<int32_t> part_index;   // per element: its index in the linked part, -1 outside it
};

constexpr size_t RECORDS_AHEAD = 16, ROWS_AHEAD = 8;

// Fills the scratch's linked and hangs for the segment's elements (parents come first).
void link_elements(const ROUTE_DEVICE& device, const ROUTE_SEGMENT& segment, const std::optional<ROUTE_SOURCE>& source,
                   SEGMENT_SCRATCH& scratch) {
    scratch.linked.assign(segment.elements.size(), false);
    scratch.hangs.assign(segment.elements.size(), false);
    const size_t count = segment.elements.size();
    for (size_t i = 0; i < count; ++i) {
        // The checks wait on the device's records and rows: they are asked for ahead, the rows
        // once their elements' records have come.
        if (i + RECORDS_AHEAD < count) device.prefetch(segment.elements[i + RECORDS_AHEAD].node);
        if (i + ROWS_AHEAD < count)
            if (const int32_t parent = segment.elements[i + ROWS_AHEAD].parent; parent >= 0)
                device.prefetch_fanouts(segment.elements[size_t(parent)].node);
        const ROUTE_TREE_NODE& node = segment.elements[i];
        bool linked = false;
        if (node.parent >= 0)
            linked = device.drives(segment.elements[size_t(node.parent)].node, node.node);
        else if (source)
            linked = source->in_tree ? node.node == source->node : device.drives(source->node, node.node);
        scratch.linked[i] = linked;
        scratch.hangs[i] = linked && (node.parent < 0 || scratch.hangs[size_t(node.parent)]);
    }
}

// The sink's tail, when the elements above it form one: from the sink's own element up to the
// first element below a gap, one of them dedicated. A sink that hangs from the source has none.
std::optional<ROUTE_SINK_TAIL> tail_of(const ROUTE_DEVICE& device, const ROUTE_SEGMENT& segment, const SEGMENT_SCRATCH& scratch,
                                       size_t sink) {
    int32_t at = segment.element_parent_of_sink[sink];
    if (at < 0 || scratch.hangs[size_t(at)]) return std::nullopt;
    const auto target = route_sink_node(device, segment.sinks[sink]);
    if (!target || segment.elements[size_t(at)].node != *target) return std::nullopt;
    ROUTE_SINK_TAIL tail;
    bool dedicated = false;
    // Below an element that does not hang, a linked element has a parent that does not hang either.
    for (;;) {
        const ROUTE_TREE_NODE& node = segment.elements[size_t(at)];
        tail.elements.push_back(node.node);
        dedicated = dedicated || device.is_dedicated(node.node);
        if (!scratch.linked[size_t(at)]) break;
        at = node.parent;
    }
    if (!dedicated) return std::nullopt;
    std::reverse(tail.elements.begin(), tail.elements.end());
    return tail;
}

bool touches_locked_register(const ROUTE_SEGMENT& segment, const std::set<const CDB_ATOM_NODE*>& locked) {
    if (locked.empty()) return false;
    if (segment.source && locked.count(segment.source->get_my_node())) return true;
    return std::any_of(segment.sinks.begin(), segment.sinks.end(), [&](const CDB_ATOM_ITERM* sink) {
        return sink->get_port_type() == DB_PORT_D && locked.count(sink->get_my_node());
    });
}

// A net driven from a netlist that is not modifiable (a preserved partition's) keeps its routing.
bool driven_from_preserved_netlist(const ROUTE_SEGMENT& segment) {
    const CDB_ATOM_NETLIST* netlist = segment.source ? segment.source->get_my_node()->get_parent_netlist() : nullptr;
    return netlist && !netlist->is_modifiable();
}

bool holds_hard_element(const ROUTE_SEGMENT& segment, const std::set<int32_t>& hard) {
    if (hard.empty()) return false;
    return std::any_of(segment.elements.begin(), segment.elements.end(),
                       [&](const ROUTE_TREE_NODE& node) { return hard.count(static_cast<int32_t>(node.node)) != 0; });
}

// What one segment keeps: its sinks' tails, and its linked part with the sinks it reaches.
struct SEGMENT_KEPT {
    std::vector<std::pair<const CDB_ATOM_ITERM*, ROUTE_SINK_TAIL>> tails;
    std::optional<ROUTE_KEPT_PART> part;
    std::vector<const CDB_ATOM_ITERM*> sinks;
};

SEGMENT_KEPT segment_kept(const ROUTE_DEVICE& device, const ROUTE_SEGMENT& segment, bool keep_valid,
                          const std::set<const CDB_ATOM_NODE*>& locked_registers, const std::set<int32_t>& hard_elements,
                          SEGMENT_SCRATCH& scratch) {
    SEGMENT_KEPT kept;
    const std::optional<ROUTE_SOURCE> source =
        segment.source ? route_source_node(device, segment.source) : std::nullopt;
    link_elements(device, segment, source, scratch);
    const std::vector<bool>& linked = scratch.linked;
    for (size_t s = 0; s < segment.sinks.size(); ++s)
        if (auto tail = tail_of(device, segment, scratch, s)) kept.tails.emplace_back(segment.sinks[s], std::move(*tail));

    // The linked part: the elements joined to the source through linked elements only.
    bool fits = source.has_value();
    bool dedicated = false;
    std::vector<int32_t>& part_index = scratch.part_index;
    part_index.assign(segment.elements.size(), -1);
    ROUTE_KEPT_PART part{&segment, {}, {}, {}};
    part.elements.reserve(segment.elements.size());  // most parts take every element
    for (size_t i = 0; i < segment.elements.size() && fits; ++i) {
        const ROUTE_TREE_NODE& node = segment.elements[i];
        if (node.parent < 0 && !linked[i]) fits = false;
        if (node.parent >= 0 && part_index[size_t(node.parent)] < 0) continue;
        if (!linked[i]) {
            part.cut_nodes.push_back(segment.routing_nodes[i]);
            continue;
        }
        ROUTE_TREE_NODE in_part = node;
        in_part.parent = node.parent < 0 ? -1 : part_index[size_t(node.parent)];
        part_index[i] = static_cast<int32_t>(part.elements.size());
        part.elements.push_back(in_part);
        dedicated = dedicated || device.is_dedicated(node.node);
    }
    // Each sink of the part sits below its own element, or, in a hard part, one hop above it.
    const bool hard = fits && holds_hard_element(segment, hard_elements);
    std::vector<const CDB_ATOM_ITERM*> part_sinks;
    part_sinks.reserve(segment.sinks.size());
    for (size_t s = 0; s < segment.sinks.size() && fits; ++s) {
        const int32_t above = segment.element_parent_of_sink[s];
        if (above >= 0 && part_index[size_t(above)] < 0) continue;
        const auto target = route_sink_node(device, segment.sinks[s]);
        fits = target && above >= 0 && segment.elements[size_t(above)].node == *target;
        if (!fits && hard && target && above >= 0 && device.drives(segment.elements[size_t(above)].node, *target)) {
            part.elements.push_back({*target, part_index[size_t(above)], {}, false});
            part.hops.push_back({segment.sinks[s], *target});
            fits = true;
        }
        part_sinks.push_back(segment.sinks[s]);
    }
    if (fits && (keep_valid || dedicated || hard || touches_locked_register(segment, locked_registers) ||
                 driven_from_preserved_netlist(segment))) {
        kept.part = std::move(part);
        kept.sinks = std::move(part_sinks);
    }
    return kept;
}

}  // namespace

ROUTE_KEPT route_kept(const ROUTE_DEVICE& device, const std::vector<ROUTE_SEGMENT>& segments, bool keep_valid,
                      const std::set<const CDB_ATOM_NODE*>& locked_registers, const std::set<int32_t>& hard_elements) {
    // The segments are judged at once, then taken in their order (the first of a source or sink
    // stays), so the result is the same for every thread count.
    std::vector<SEGMENT_KEPT> judged(segments.size());
    tbb::enumerable_thread_specific<SEGMENT_SCRATCH> scratches;
    par::parallel_for(tbb::blocked_range<size_t>(0, segments.size(), 64), [&](const tbb::blocked_range<size_t>& r) {
        SEGMENT_SCRATCH& scratch = scratches.local();
        for (size_t i = r.begin(); i != r.end(); ++i)
            judged[i] = segment_kept(device, segments[i], keep_valid, locked_registers, hard_elements, scratch);
    });
    ROUTE_KEPT kept;
    for (SEGMENT_KEPT& segment : judged) {
        for (auto& [sink, tail] : segment.tails) kept.tails.emplace(sink, std::move(tail));
        if (!segment.part) continue;
        kept.sinks.insert(segment.sinks.begin(), segment.sinks.end());
        kept.parts.emplace(segment.part->segment->source, std::move(*segment.part));
    }
    return kept;
}
