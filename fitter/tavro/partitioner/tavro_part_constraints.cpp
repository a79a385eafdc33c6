// What the solve must respect besides the netlist: each part's capacity per resource dimension,
// counted cell by cell over the device (a dimension tied to a region constraint only inside its
// boxes), the area handling of each dimension, each node's utilisation and bloat, and the parts
// of the nodes locked to a location.
#include "fitter/fit/fit_queries.h"
#include "fitter/fit/fit_state.h"
#include "frame/tavro_debug.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_part_names.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace {

using CELL_CONSTRAINTS = std::vector<std::vector<std::set<int32_t>>>;  // by row, then column

// The region constraints that the FIT nodes of the part nodes (global nets aside) carry; a node
// locked to a location does not count.
std::unordered_set<int32_t> region_constraints_in_use(const FIT::CONSTRAINTS& constraints,
                                                      const std::vector<std::unique_ptr<TAVRO_PART::PART_NODE>>& nodes) {
    // A set, because many nodes can carry the same constraint and the caller only asks whether an
    // id is in use.
    std::unordered_set<int32_t> used;
    for (const auto& part_node : nodes) {
        if (part_node->kind == TAVRO_PART::PART_NODE_GLOBAL_NET) continue;
        if (part_node->nodes.empty()) TAVRO_INTERNAL_ERROR("!cur_nodes.empty()");
        for (uint32_t node : part_node->nodes) {
            const FIT::CONSTRAINT_ID id = FIT::get_constraint(constraints, FIT::NODE_ID(node));
            if (!id.is_valid()) continue;
            // Only a registered constraint has data to look at for a lock; an unregistered id is
            // still added, and build_constraints passes over it later.
            if (FIT::is_registered(constraints, id)) {
                const FIT::CONSTRAINT_DATA& data = FIT::get_data(constraints, id);
                if (FIT::locked_xy(data) || FIT::locked_xyz(data)) continue;
            }
            used.insert(id.value);
        }
    }
    return used;
}

}  // namespace

// Fills the problem and the netlist in an order that matters: capacities are zeroed before the
// cells add to them, and the table of constraints per cell is complete before the cell loop reads
// it. Node i of the netlist must be m_nodes[i], and m_fitdev_to_part_map must already cover the
// device.
bool TAVRO_PART::build_constraints(PARTITIONER::NETLIST& netlist, PARTITIONER::PROBLEM& problem) const {
    if (m_opts.debug >= 1) tavro_debug_text("TAVRO_PART: Building constraints ...");
    const int32_t dimensions = netlist.get_node_occ_dim();
    // The cell loop adds to what get_cap returns, so without this reset a second call would count
    // the resources twice.
    for (int32_t part = 0; part < problem.get_num_parts(); ++part)
        problem.get_part(part).set_cap(std::vector<int64_t>(size_t(dimensions), 0));

    // Bloat is set only for nodes that have some, so an old value would otherwise stay on a node
    // whose bloat is now empty.
    netlist.clear_bloat();
    netlist.clear_util();
    for (int32_t i = 0; i < netlist.get_num_nodes(); ++i) {
        const PART_NODE& part_node = *m_nodes[size_t(i)];
        if (!part_node.bloat.empty()) netlist.set_bloat(i, part_node.bloat);
        // Bloat may be missing but utilisation may not: each node has to say what it takes from
        // the capacities.
        if (part_node.util.empty()) TAVRO_INTERNAL_ERROR("false");
        netlist.set_util(i, part_node.util);
    }

    const FIT::DEVICE& device = m_state.device;
    const FIT::CONSTRAINTS& constraints = m_state.constraints;
    // The clamp to 0 keeps a negative device size from turning into a huge unsigned one.
    CELL_CONSTRAINTS cell_constraints(size_t(std::max(device.ny, 0)),
                                      std::vector<std::set<int32_t>>(size_t(std::max(device.nx, 0))));
    if (m_opts.load_constraints != 0) {
        const std::unordered_set<int32_t> used = region_constraints_in_use(constraints, m_nodes);
        for (FIT::CONSTRAINT_ID id : FIT::constraint_ids(constraints)) {
            // Constraints that no counted node carries are left out, which saves filling their
            // boxes cell by cell.
            if (!FIT::is_registered(constraints, id) || !used.contains(id.value)) continue;
            const FIT::BOX_LIST boxes = FIT::bboxes(FIT::get_data(constraints, id));
            for (size_t k = 0; k < boxes.size(); ++k) {
                const FIT::BOX& box = boxes[k];
                if (m_opts.debug >= 2)
                    tavro_debug("   Constraint (%2d): %30s, BBOX[%d] - X(%d,%d) Y(%d,%d)", id.value,
                                FIT::get_name(constraints, id).c_str(), int(k), box.m_min_point.x, box.m_max_point.x,
                                box.m_min_point.y, box.m_max_point.y);
                // Only the part of a box inside the device counts.
                const int x0 = std::max<int>(box.m_min_point.x, 0), x1 = std::min<int>(box.m_max_point.x, device.nx - 1);
                const int y0 = std::max<int>(box.m_min_point.y, 0), y1 = std::min<int>(box.m_max_point.y, device.ny - 1);
                // A box wholly outside the device gives an empty loop: X(50,60) on 40 columns
                // makes x0 = 50 and x1 = 39. Where boxes of one constraint overlap, the set holds
                // the id once, so the cell is not counted twice.
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) cell_constraints[size_t(y)][size_t(x)].insert(id.value);
            }
        }
    }

    const FIT::SYMBOL_TABLE& symbols = m_state.symbol_table;
    // Either resource is enough, and a location that has both is still one LAB.
    const auto is_lab_location = [&](int x, int y) {
        return FIT::resource_count(device, tavro_part_node_type(symbols, "LCELL_COMB"), x, y) > 0 ||
               FIT::resource_count(device, tavro_part_node_type(symbols, "FF:LAB"), x, y) > 0;
    };
    for (int y = 0; y < device.ny; ++y) {
        for (int x = 0; x < device.nx; ++x) {
            // Cells are numbered row by row: on 40 columns, cell (3,2) is 3 + 2 * 40 = 83.
            const int idx = x + y * device.nx;
            if (!(idx >= 0 && idx < (int)m_fitdev_to_part_map.size()))
                TAVRO_INTERNAL_ERROR("idx >= 0 && idx < (int)m_fitdev_to_part_map.size()");
            // Several cells can map to one part, so its capacity is read, extended by this cell
            // and written back on each pass.
            PARTITIONER::PROBLEM::PART& part = problem.get_part(m_fitdev_to_part_map[size_t(idx)]);
            std::vector<int64_t> capacity = part.get_cap();
            if (!((int)capacity.size() == netlist.get_node_occ_dim()))
                TAVRO_INTERNAL_ERROR("(int)cur_cap.size() == nl->get_node_occ_dim()");
            for (const auto& [key, k] : m_node_type_map) {
                int64_t& value = capacity[size_t(k)];
                switch (key.kind) {
                    case DETAIL_FIT_TYPE: {
                        // A negative key.constraint means the dimension is not tied to a region
                        // and counts in every cell. With load_constraints off the table is empty
                        // and must not be asked, or tied dimensions would get no capacity.
                        if (m_opts.load_constraints != 0 && key.constraint >= 0 &&
                            !cell_constraints[size_t(y)][size_t(x)].contains(key.constraint))
                            break;
                        const int count = FIT::resource_count(device, FIT::TYPE_ID(key.type), x, y);
                        if (count >= 1) value += count;
                        break;
                    }
                    // Assigned, not added: a part of 12 cells with clock_cap 16 has 16, not 192.
                    // This goes with AH_MAX below.
                    case DETAIL_CLK_TYPE: value = m_opts.clock_cap; break;
                    case DETAIL_LAB_TYPE:
                        if (is_lab_location(x, y)) value += 1;
                        break;
                    case DETAIL_ALE_TYPE:
                        // With num_ale_per_lab at 10, a part covering 4 LAB locations gets 4 in
                        // the LAB dimension and 40 in this one.
                        if (is_lab_location(x, y)) value += m_opts.num_ale_per_lab;
                        break;
                    default: TAVRO_INTERNAL_ERROR("false");
                }
            }
            if (m_opts.relax_capacities != 0) {
                // This only ever raises a capacity; an entry whose key has no dimension in this
                // netlist is passed over.
                for (const auto& [key, least] : m_part_capacity) {
                    const auto dimension = m_node_type_map.find(key);
                    if (dimension != m_node_type_map.end() && capacity[size_t(dimension->second)] < least)
                        capacity[size_t(dimension->second)] = least;
                }
            }
            part.set_cap(capacity);
            if (m_opts.debug >= 4 && tavro_debug_enabled(MSG_D_LEVEL_2)) {
                tavro_debug("Grid loc @ (%d,%d) ...", x, y);
                for (const auto& [key, k] : m_node_type_map)
                    tavro_debug("    Grid (%d,%d) Resource[%s]: %ld", x, y, key.describe(m_state).c_str(),
                                long(capacity[size_t(k)]));
            }
        }
    }

    // The area handling list goes by position, so the map from key to dimension is turned round
    // first; pushing in map order could give a dimension the wrong handling.
    std::vector<NODE_TYPE_DETAILS> by_dimension(static_cast<size_t>(dimensions));
    for (const auto& [key, k] : m_node_type_map)
        if (k >= 0 && k < dimensions) by_dimension[size_t(k)] = key;
    std::vector<PARTITIONER::PROBLEM::AREA_HANDLING_TYPE> area_handling;
    for (const NODE_TYPE_DETAILS& key : by_dimension) {
        switch (key.kind) {
            case DETAIL_FIT_TYPE:
            case DETAIL_LAB_TYPE:
            // The dimensions that were added up cell by cell are summed; the clock dimension, set
            // to one value per part, takes the maximum.
            case DETAIL_ALE_TYPE: area_handling.push_back(PARTITIONER::PROBLEM::AH_SUM); break;
            case DETAIL_CLK_TYPE: area_handling.push_back(PARTITIONER::PROBLEM::AH_MAX); break;
            default: TAVRO_INTERNAL_ERROR("false");
        }
    }
    problem.set_ah(area_handling);

    int fixed = 0;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const PART_NODE& part_node = *m_nodes[i];
        if (part_node.kind != PART_NODE_NORMAL) continue;
        PARTITIONER::NETLIST::NODE& node = netlist.get_node(int32_t(i));
        std::set<int32_t> parts;
        for (uint32_t member : part_node.nodes) {
            int x, y;
            // The coordinates are read only after is_fixed has returned true; they have no value
            // before that.
            if (!is_fixed(member, x, y)) continue;
            const PARTITIONER::PROBLEM::PART& part =
                problem.get_part_const(m_fitdev_to_part_map[size_t(get_fitdev_idx(x, y))]);
            node.set_part(part.get_id());
            node.set_fixed(true);
            // Members may be locked to different cells as long as these fall in one part; the set
            // collects the distinct parts to check that.
            parts.insert(part.get_id());
            if (m_opts.debug >= 3)
                tavro_debug("   Nd type: %s fixed @ (%d,%d), which goes to part: %d (%d,%d)",
                            tavro_part_node_type_name(symbols, m_state.netlist.types[member]).c_str(), x, y,
                            part.get_id(), part.get_x(), part.get_y());
        }
        if (parts.empty()) continue;
        // Counts part nodes, not members: three locked members in one node add 1, which matches
        // the node total in the debug line.
        ++fixed;
        // A node can sit in one part only, so locks that pull it into two cannot both be kept.
        if (parts.size() >= 2) TAVRO_INTERNAL_ERROR("false");
    }
    if (m_opts.debug >= 1) tavro_debug("#Fixed cells: %d / %d", fixed, netlist.get_num_nodes());
    return true;
}
