/*
 * Finds out which of two boxes can hold nodes that are big compared with a single part. The
 * per-dimension maxima from largest_part_capacity feed both large_nodes, which flags the nodes,
 * and pack_into_parts, which ranks the nodes it is given. The packing keeps its free room in local
 * arrays and writes nothing to the netlist, so its answer is a side per node and not a placement.
 */
#include "fitter/part/fitter_part_pack.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace PARTITIONER {

namespace {

// The slack absorbs rounding in computed loads: a capacity of 1000 lets 1000.000001 through. Below
// a magnitude of 1 it stays at 1e-9.
bool within(double load, double cap) { return load <= cap + 1e-9 * std::max(1.0, std::abs(cap)); }

}  // namespace

std::vector<double> largest_part_capacity(const PROBLEM& problem, int32_t dims) {
    std::vector<double> largest(dims, 0.0);
    for (int32_t part = 0; part < problem.get_num_parts(); ++part) {
        const std::vector<int64_t>& cap = problem.get_part_const(part).get_cap();
        for (int32_t k = 0; k < dims; ++k) largest[k] = std::max(largest[k], static_cast<double>(cap[k]));
    }
    return largest;
}

std::vector<uint8_t> large_nodes(const NETLIST& netlist, const PROBLEM& problem, const std::vector<double>& largest) {
    const int32_t dims = netlist.get_node_occ_dim();
    std::vector<uint8_t> large(netlist.get_num_nodes(), 0);
    for (int32_t node = 0; node < netlist.get_num_nodes(); ++node) {
        for (int32_t k = 0; k < dims && !large[node]; ++k) {
            // The test is strict: with a largest capacity of 100 a load of 50 is not large, since
            // two such nodes still share a part, while 51 is.
            large[node] = problem.get_ah(k) == PROBLEM::AH_SUM && netlist.get_load(node, k) > 0.5 * largest[k];
        }
    }
    return large;
}

std::vector<int8_t> pack_into_parts(const NETLIST& netlist, const PROBLEM& problem, const std::vector<double>& largest,
                                    const std::vector<int32_t>& nodes, const std::vector<uint8_t>& preferred,
                                    const HIERARCHY::BBOX (&boxes)[2]) {
    const int32_t dims = netlist.get_node_occ_dim();
    // The parts of each box and their free room, dimension by dimension.
    std::vector<int32_t> parts[2];
    std::vector<double> room;
    std::vector<int32_t> slot_of_part(problem.get_num_parts(), -1);
    for (int side = 0; side < 2; ++side) {
        const auto [xl, xe, yl, ye] = boxes[side];
        for (int32_t y = yl; y < ye; ++y) {
            for (int32_t x = xl; x < xe; ++x) {
                const PROBLEM::PART& part = problem.get_part_const(x, y);
                // Slots run on through both boxes, box 0 first, so a slot below parts[0].size()
                // means side 0. A slot times dims is the part's offset in room, which needs dims
                // capacities from each part.
                slot_of_part[part.get_id()] = static_cast<int32_t>(parts[0].size() + parts[1].size());
                parts[side].push_back(part.get_id());
                for (int64_t cap : part.get_cap()) room.push_back(static_cast<double>(cap));
            }
        }
    }
    const auto fits = [&](int32_t node, int32_t part) {
        const double* free = &room[static_cast<size_t>(slot_of_part[part]) * dims];
        for (int32_t k = 0; k < dims; ++k) {
            if (!within(netlist.get_load(node, k), free[k])) return false;
        }
        return true;
    };
    // Only summed dimensions are used up. In an AH_MAX dimension each node is compared with the
    // part's full capacity, however many nodes are there already.
    const auto take = [&](int32_t node, int32_t part) {
        double* free = &room[static_cast<size_t>(slot_of_part[part]) * dims];
        for (int32_t k = 0; k < dims; ++k) {
            if (problem.get_ah(k) == PROBLEM::AH_SUM) free[k] -= netlist.get_load(node, k);
        }
    };

    std::vector<int8_t> packed(nodes.size(), -1);
    std::vector<double> tightness(nodes.size(), 0.0);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const NETLIST::NODE& record = netlist.get_node(nodes[i]);
        if (record.is_fixed()) {
            // Fixed nodes are charged without a fit test, so room may go negative. One whose part
            // is in neither box keeps -1.
            const int32_t slot = slot_of_part[record.get_part()];
            if (slot < 0) continue;
            take(nodes[i], record.get_part());
            packed[i] = slot < static_cast<int32_t>(parts[0].size()) ? 0 : 1;
            continue;
        }
        for (int32_t k = 0; k < dims; ++k) {
            // A node with loads 60 of 100 and 10 of 40 gets tightness 0.6, its scarcest dimension.
            // Dimensions no part has capacity in are skipped to avoid dividing by zero.
            if (largest[k] > 0.0) tightness[i] = std::max(tightness[i], netlist.get_load(nodes[i], k) / largest[k]);
        }
    }
    std::vector<size_t> order(nodes.size());
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps equally tight nodes in input order, so the packing is repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return tightness[a] > tightness[b]; });
    for (size_t i : order) {
        if (netlist.get_node(nodes[i]).is_fixed()) continue;
        for (int side : {static_cast<int>(preferred[i]), 1 - static_cast<int>(preferred[i])}) {
            const auto part = std::find_if(parts[side].begin(), parts[side].end(), [&](int32_t p) { return fits(nodes[i], p); });
            if (part == parts[side].end()) continue;
            take(nodes[i], *part);
            packed[i] = static_cast<int8_t>(side);
            break;
        }
    }
    return packed;
}

}  // namespace PARTITIONER
