// The partitioner's packets of the FIT trace: device, netlist, constraints, placements and the
// partitions the engine hands back while it solves. Every writer does nothing while the trace is
// off.
#include "fitter/fit/fit_queries.h"
#include "fitter/fit/fit_state.h"
#include "fitter/fit/fit_trace.h"
#include "frame/tavro_debug.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_part_callback.h"
#include "partitioner/tavro_part_names.h"
#include "tavro_internal_error.h"

#include <cfloat>
#include <map>

namespace {

// The singleton is dereferenced without a test, so it has to exist even when the trace is off,
// since enabled() is asked through it.
FIT::TRACE& part_trace() { return *FIT::get_trace_singleton(); }

// Writes the minimum corner before the maximum corner, x before y. Coordinates are narrowed to 16
// bits.
void write_box(FIT::TRACE_PACKET& packet, const FIT::BOX& box) {
    packet.write_uint16(uint16_t(box.m_min_point.x));
    packet.write_uint16(uint16_t(box.m_min_point.y));
    packet.write_uint16(uint16_t(box.m_max_point.x));
    packet.write_uint16(uint16_t(box.m_max_point.y));
}

// The count comes first so that a reader knows how many boxes follow; an empty list is just a
// count of 0.
void write_boxes(FIT::TRACE_PACKET& packet, const FIT::BOX_LIST& boxes) {
    packet.write_uint16(uint16_t(boxes.size()));
    for (const FIT::BOX& box : boxes) write_box(packet, box);
}

}  // namespace

// Numbers the node types densely from 0 and gives the mapping in both directions. The device and
// netlist packets each build it anew from the same state, so their type indices agree as long as
// the symbol table and the netlist's types do not change in between.
void TAVRO_PART::write_trace_compute_type_map(std::map<FIT::TYPE_ID, int>& node_types_map,
                                              std::map<int, FIT::TYPE_ID>& node_types_rev_map) const {
    node_types_map.clear();
    node_types_rev_map.clear();
    const auto add = [&](FIT::TYPE_ID type) {
        // The index is the map size before the insertion. A type that is already present is not
        // inserted again and uses up no number, so the numbering has no gaps.
        const int index = int(node_types_map.size());
        if (node_types_map.emplace(type, index).second) node_types_rev_map.emplace(index, type);
    };
    // These names come first in fixed order, whether or not the netlist uses them. A name that is
    // not found leaves no hole: without LUTRAM, FF:LAB gets index 2 instead of 3.
    for (const char* name : {"MAC", "RAM", "LUTRAM", "FF:LAB", "LCELL_COMB"})
        if (const auto [type, found] = tavro_part_find_id(m_state.symbol_table.node_types, name); found) add(type);
    // Adding the types of all nodes is what lets write_trace_netlist look up each type with at()
    // without an exception.
    for (FIT::NODE_ID node : m_state.netlist.nodes) add(m_state.netlist.types[node.value]);
    if (node_types_map.size() != node_types_rev_map.size())
        TAVRO_INTERNAL_ERROR("node_types_map.size() == node_types_rev_map.size()");
}

// Opens the trace if needed, names the phase, and writes the device and the netlist before the
// constraints and the initial placement, whose per-node records follow the netlist's node order.
void TAVRO_PART::write_trace_start() const {
    if (!part_trace().enabled()) return;
    if (!part_trace().started()) part_trace().start();
    part_trace().phase("Partitioning");
    write_trace_device();
    write_trace_netlist();
    if (m_opts.load_constraints) write_trace_constraints();
    write_trace_placement("Part_Initial");
}

void TAVRO_PART::write_trace_device() const {
    if (!part_trace().enabled()) return;
    const FIT::DEVICE& device = m_state.device;
    FIT::TRACE_PACKET packet(FIT::TRACE_PACKET::DEVICE);
    packet.write_uint16(uint16_t(device.nx));
    packet.write_uint16(uint16_t(device.ny));
    packet.write_string("FIT Device");
    std::map<FIT::TYPE_ID, int> types;
    std::map<int, FIT::TYPE_ID> by_index;
    write_trace_compute_type_map(types, by_index);
    // The names are written in ascending index order, so the position of a name in this list is
    // the type index that the site lists below refer to.
    packet.write_uint16(uint16_t(by_index.size()));
    for (const auto& [index, type] : by_index)
        packet.write_string(tavro_part_node_type_name(m_state.symbol_table, type).c_str());
    std::vector<uint16_t> sites;
    // Cells are written row by row with x running fastest and carry no coordinates, so this loop
    // order is part of the format.
    for (int y = 0; y < device.ny; ++y)
        for (int x = 0; x < device.nx; ++x) {
            sites.clear();
            // A type's index is repeated once per site. A cell with two sites of type 3 and one of
            // type 4 is written as the count 3 followed by 3, 3, 4. A negative count is raised to
            // 0, as the conversion to size_t would turn it into a huge one.
            for (const auto& [index, type] : by_index)
                sites.insert(sites.end(), size_t(std::max(FIT::resource_count(device, type, x, y), 0)), uint16_t(index));
            packet.write_uint16(uint16_t(sites.size()));
            for (uint16_t site : sites) packet.write_uint16(site);
        }
    part_trace().write_packet(packet);
}

void TAVRO_PART::write_trace_netlist() const {
    if (!part_trace().enabled()) return;
    const FIT::NETLIST& netlist = m_state.netlist;
    // Sized by the next free id rather than by the number of nodes, because it is indexed by node
    // id. Ids that are not in the node list keep -1.
    std::vector<int> index_of(netlist.next_id.value, -1);
    int next = 0;
    // Nets are counted in advance because their number precedes them in the packet.
    uint32_t num_nets = 0;
    for (FIT::NODE_ID node : netlist.nodes) {
        if (index_of[node.value] == -1) index_of[node.value] = next++;
        for (const FIT::OPORT& port : netlist.graph.node_data[node.value].oports)
            if (tavro_part_has_fanout(netlist, FIT::OTERM{node, port})) ++num_nets;
    }
    std::map<FIT::TYPE_ID, int> types;
    std::map<int, FIT::TYPE_ID> by_index;
    write_trace_compute_type_map(types, by_index);

    FIT::TRACE_PACKET packet(FIT::TRACE_PACKET::NETLIST);
    packet.write_uint8(0);
    packet.write_uint32(uint32_t(netlist.nodes.size()));
    for (FIT::NODE_ID node : netlist.nodes) {
        // Nodes are written in list order without their ids; the nets below refer to them by that
        // position through index_of.
        packet.write_uint16(uint16_t(types.at(netlist.types[node.value])));
        packet.write_string(node_text(node).c_str());
    }
    packet.write_uint32(0);
    packet.write_uint32(num_nets);
    uint32_t written = 0;
    for (FIT::NODE_ID node : netlist.nodes)
        for (const FIT::OPORT& port : netlist.graph.node_data[node.value].oports) {
            const auto sinks = tavro_part_fanout(netlist, FIT::OTERM{node, port});
            // Output ports without sinks are left out, just as in the count above. The two tests
            // have to agree, or the check after the loop fails.
            if (sinks.empty()) continue;
            // A net is its terminal count, the driver and then the sinks: a driver with three
            // sinks writes 4 followed by four node indices.
            packet.write_uint32(uint32_t(sinks.size() + 1));
            packet.write_uint32(uint32_t(index_of[node.value]));
            // A sink that is not in the node list is written as -1, which becomes 0xffffffff in
            // the unsigned field.
            for (const FIT::ITERM& sink : sinks)
                packet.write_uint32(uint32_t(sink.node.value < index_of.size() ? index_of[sink.node.value] : -1));
            ++written;
        }
    if (num_nets != written) TAVRO_INTERNAL_ERROR("num_nets == written_num_nets");
    part_trace().write_packet(packet);
}

// Writes the name table, then one record per node, then one record per registered constraint.
// Without a registered constraint no packet is written.
void TAVRO_PART::write_trace_constraints() const {
    if (!part_trace().enabled()) return;
    const FIT::CONSTRAINTS& constraints = m_state.constraints;
    std::vector<FIT::CONSTRAINT_ID> registered;
    for (FIT::CONSTRAINT_ID c : FIT::constraint_ids(constraints))
        if (FIT::is_registered(constraints, c)) registered.push_back(c);
    if (registered.empty()) return;
    if (m_opts.debug >= 2) tavro_debug("Writing trace packet with %d constraints", int(registered.size()));

    // Name indices 1 to 254 by first use; 0 ("None/Illegal") for every constraint past the limit.
    std::vector<std::string> names{"None/Illegal"};
    std::map<std::string, int> index_of_name;
    // Indexed by constraint id. Entries start at 0, so a constraint that gets no name of its own
    // refers to "None/Illegal".
    std::vector<int> name_index(size_t(FIT::num_constraints(constraints)) + 1, 0);
    for (FIT::CONSTRAINT_ID c : registered) {
        // The limit is tested before the lookup, so once the table is full even a constraint with
        // a name already listed gets 0. It keeps the indices within the 8-bit field used below.
        if (names.size() >= 255) continue;
        const std::string& name = FIT::get_name(constraints, c);
        // Constraints with equal names share one entry; the size before the push is the index that
        // a new name will have.
        const auto [entry, added] = index_of_name.emplace(name, int(names.size()));
        if (added) names.push_back(name);
        name_index.at(size_t(c.value)) = entry->second;
    }

    FIT::TRACE_PACKET packet(FIT::TRACE_PACKET::CONSTRAINTS);
    packet.write_uint16(uint16_t(names.size()));
    for (const std::string& name : names) packet.write_string(name.c_str());
    for (FIT::NODE_ID node : m_state.netlist.nodes) {
        const FIT::CONSTRAINT_ID c = FIT::get_constraint(constraints, node);
        if (!c.is_valid()) {
            packet.write_uint8(1);
            packet.write_uint16(0);
            // This is a box count of 0, the same bytes write_boxes gives for an empty list, so
            // both kinds of node record keep one layout.
            packet.write_uint16(0);
            packet.write_int16(-1);
            packet.write_int16(-1);
            continue;
        }
        // An id beyond the table becomes -1 so that the check below catches it instead of the
        // subscript running out of range.
        const int name_idx = size_t(c.value) < name_index.size() ? name_index[size_t(c.value)] : -1;
        if (!(name_idx >= 0 && name_idx <= 256)) TAVRO_INTERNAL_ERROR("name_idx >= 0 && name_idx <= 256");
        const bool is_registered = FIT::is_registered(constraints, c);
        packet.write_uint8(uint8_t(name_idx));
        // The registered test comes first, so get_data is not called here for a constraint that is
        // not registered. Such a constraint gets flag 0 and an empty box list.
        packet.write_uint16(is_registered && FIT::locked_xyz(FIT::get_data(constraints, c)) ? 1 : 0);
        write_boxes(packet, is_registered ? FIT::bboxes(FIT::get_data(constraints, c)) : FIT::BOX_LIST{});
        packet.write_int16(int16_t(c.value));
        packet.write_int16(-1);
    }
    packet.write_uint16(uint16_t(registered.size()));
    for (FIT::CONSTRAINT_ID c : registered) {
        const FIT::CONSTRAINT_DATA& data = FIT::get_data(constraints, c);
        packet.write_string(names[size_t(name_index[size_t(c.value)])].c_str());
        packet.write_uint8(0);
        packet.write_uint8(0);
        // The flag is 1 when the constraint is locked neither in xy nor in xyz.
        packet.write_uint8(!FIT::is_locked_xy(data) && !FIT::is_locked_xyz(data) ? 1 : 0);
        packet.write_uint8(0);
        write_boxes(packet, FIT::bboxes(data));
    }
    part_trace().write_packet(packet);
}

void TAVRO_PART::write_trace_placement(std::string label) const {
    if (!part_trace().enabled()) return;
    const FIT::FLOAT_PLACEMENT& eplace = m_state.float_placement;
    FIT::TRACE_PACKET packet(FIT::TRACE_PACKET::PLACEMENT);
    packet.write_uint8(1);
    packet.write_string(label.c_str());
    packet.write_uint32(uint32_t(m_state.netlist.nodes.size()));
    // Coordinates carry no node ids, so a reader matches them to the netlist packet by order; both
    // loops run over the same node list.
    for (FIT::NODE_ID node : m_state.netlist.nodes) {
        // A node whose id lies beyond the location table is treated as unplaced.
        const bool known = node.is_valid() && node.value < eplace.locations.size();
        const FIT::FLOAT_LOC at = known ? eplace.locations[node.value] : FIT::FLOAT_LOC{FLT_MAX, FLT_MAX, 0};
        // One missing coordinate is enough: a node at (3, FLT_MAX) is written as (-1, -1).
        const bool unplaced = at.x == FLT_MAX || at.y == FLT_MAX;
        packet.write_float(unplaced ? -1.0f : at.x);
        packet.write_float(unplaced ? -1.0f : at.y);
    }
    part_trace().write_packet(packet);
}

// Needs a callback that is not null whenever the trace is on and there are buckets, since the
// region of each bucket is asked from it.
void TAVRO_PART::write_trace_partition(const SOLVE_CALLBACK* callback,
                                       const std::vector<PARTITIONER::SOLVE::HIERARCHY::BUCKET>& buckets) const {
    if (!part_trace().enabled() || buckets.empty()) return;
    if (m_opts.debug >= 2) tavro_debug("Outputting trace partition packet with %d buckets", int(buckets.size()));
    FIT::TRACE_PACKET packet(FIT::TRACE_PACKET::PARTITION);
    packet.write_uint32(uint32_t(buckets.size()));
    std::vector<uint32_t> nodes;
    for (const PARTITIONER::SOLVE::HIERARCHY::BUCKET& bucket : buckets) {
        nodes.clear();
        for (int32_t index : bucket.get_nodes()) {
            // The index selects a partitioner node, which can stand for several netlist nodes; the
            // packet lists those members, so its node count can exceed the bucket's own.
            if (!(index >= 0 && index < int(m_nodes.size())))
                TAVRO_INTERNAL_ERROR("buck_nodes[j] >= 0 && buck_nodes[j] < (int)m_nodes.size()");
            const std::vector<uint32_t>& members = m_nodes[size_t(index)]->nodes;
            nodes.insert(nodes.end(), members.begin(), members.end());
        }
        const auto [xl, xh, yl, yh] = bucket.get_bbox();
        // The box is passed as both x bounds and then both y bounds, while the result is written
        // as elements 0, 2, 1, 3. A change to the order region_extent returns would change the
        // packet.
        const std::array<int32_t, 4> extent = callback->region_extent(xl, xh, yl, yh);
        packet.write_uint8(uint8_t(bucket.get_depth()));
        packet.write_uint8(bucket.get_cut_axis());
        packet.write_uint32(bucket.get_cut_from_table());
        packet.write_uint16(uint16_t(extent[0]));
        packet.write_uint16(uint16_t(extent[2]));
        packet.write_uint16(uint16_t(extent[1]));
        packet.write_uint16(uint16_t(extent[3]));
        packet.write_uint32(uint32_t(nodes.size()));
        for (uint32_t node : nodes) packet.write_uint32(node);
    }
    part_trace().write_packet(packet);
}
