// The partitioner's positions in the state's float placement: the seed before the problem is built
// (what is already located, locks, the grid placement, the atoms' early placement) and, after a
// solve, every partitioned unlocked node at the centre of its part.
#include "db/db_cdb_atom.h"
#include "fitter/fit/fit_eplace.h"
#include "fitter/fit/fit_net_stats.h"
#include "fitter/fit/fit_queries.h"
#include "fitter/fit/fit_state.h"
#include "frame/tavro_debug.h"
#include "partitioner/tavro_part.h"
#include "tavro_internal_error.h"

#include <bit>
#include <cmath>
#include <optional>

namespace {

using FLOAT_LOC = FIT::FLOAT_LOC;

// The atom's early-placement x and y when it has them and they lie on the nx by ny grid.
std::optional<FLOAT_LOC> atom_location_on_chip(const CDB_ATOM_NETLIST* atoms, FIT::NODE_ID node, int nx, int ny) {
    // The atom netlist may be null, and a node may have no atom; both end as no location.
    const CDB_ATOM_NODE* atom = atoms ? FIT::KI::to_atom(*atoms, node) : nullptr;
    uint64_t xy = 0;
    if (!atom || !atom->get_parameter(FIT::KI::EPLACE_XY_PARAMETER, &xy)) return std::nullopt;
    // One 64-bit parameter packs two floats as bit patterns, x in the high half and y in the low
    // half: 0x4140000040A00000 is x = 12, y = 5.
    const float x = std::bit_cast<float>(uint32_t(xy >> 32)), y = std::bit_cast<float>(uint32_t(xy));
    // Written as a negated conjunction so that NaN coordinates fail as well.
    if (!(x >= 0 && x < float(nx) && y >= 0 && y < float(ny))) return std::nullopt;
    return FLOAT_LOC{x, y, 0};
}

// The size test guards the index, since the location array can be shorter than the range of node
// ids.
bool is_located(const FIT::FLOAT_PLACEMENT& placement, FIT::NODE_ID node) {
    return node.value < placement.locations.size() && !FIT::FLOAT_PLACEMENT::is_unplaced(placement.locations[node.value]);
}

// The grid placement's x and y of the node; none when either is unset or the node has no entry.
std::optional<std::pair<int, int>> grid_location(const FIT::PLACEMENT& placement, FIT::NODE_ID node) {
    if (node.value >= placement.locations.size()) return std::nullopt;
    const auto& location = placement.locations[node.value];
    if (FIT::PLACEMENT::is_unplaced(location)) return std::nullopt;
    return std::pair<int, int>(location.x, location.y);
}

// A refused placement is an internal error, so callers need not test a result.
void place(FIT::FLOAT_PLACEMENT& placement, FIT::NODE_ID node, const FLOAT_LOC& location) {
    const bool res = placement.place(node, location);
    if (!res) TAVRO_INTERNAL_ERROR("res");
}

}  // namespace

// Gives a position to nodes that have none, trying lock, grid placement and atom in that order.
// build_problem_initial runs it before it lays the grid.
void TAVRO_PART::copy_fit_placement() {
    const int nx = m_state.device.nx, ny = m_state.device.ny;
    FIT::FLOAT_PLACEMENT& eplace = m_state.float_placement;
    const auto on_chip = [&](int x, int y) { return x >= 0 && x < nx && y >= 0 && y < ny; };

    // Counted before the seeding loop changes anything. The atom count is taken independently of
    // the other four, so the five numbers can exceed the node count.
    if (m_opts.debug > 0) {
        int placed = 0, eplaced_fit = 0, eplaced_atom = 0, fixed = 0, other = 0, x = 0, y = 0;
        for (FIT::NODE_ID node : m_state.netlist.nodes) {
            if (is_fixed(node.value, x, y)) ++fixed;
            else if (grid_location(m_state.placement, node)) ++placed;
            else if (is_located(eplace, node)) ++eplaced_fit;
            else ++other;
            if (atom_location_on_chip(m_atoms, node, nx, ny)) ++eplaced_atom;
        }
        tavro_debug("FIT: # nodes placed: %d, eplaced_fit: %d, eplaced_atom: %d fixed: %d, other: %d", placed,
                    eplaced_fit, eplaced_atom, fixed, other);
    }

    for (FIT::NODE_ID node : m_state.netlist.nodes) {
        // An existing float position wins over all other sources, a lock included.
        if (is_located(eplace, node)) continue;
        int x = 0, y = 0;
        if (is_fixed(node.value, x, y)) {
            place(eplace, node, FLOAT_LOC{float(x), float(y), 0});
        } else if (const auto grid = grid_location(m_state.placement, node)) {
            // A grid position off the device leaves the node unplaced: the branch is already
            // taken, so the atom's location is not tried.
            if (on_chip(grid->first, grid->second))
                place(eplace, node, FLOAT_LOC{float(grid->first), float(grid->second), 0});
        } else if (const auto atom = atom_location_on_chip(m_atoms, node, nx, ny)) {
            place(eplace, node, *atom);
        }
    }
}

// Works in two passes: first unlocked nodes lose their old position, then the nodes of each
// assigned part get that part's centre. An unlocked node that no part received therefore ends up
// unplaced.
bool TAVRO_PART::update_placement(const PARTITIONER::NETLIST& netlist, const PARTITIONER::PROBLEM& problem) {
    if (!m_opts.update_placement) return false;
    if (m_opts.debug > 0) tavro_debug_text("TAVRO_PART: Updating FIT placement");
    const int nx = m_state.device.nx, ny = m_state.device.ny;
    FIT::FLOAT_PLACEMENT& eplace = m_state.float_placement;
    // The map stays off during the whole rewrite, which also writes locations directly and not
    // just through place(), and is turned on again with the grid size once the positions are
    // final.
    eplace.disable_xy_map();

    const FLOAT_LOC unplaced{FIT::FLOAT_PLACEMENT::UNPLACED_COORD, FIT::FLOAT_PLACEMENT::UNPLACED_COORD, 0};
    for (FIT::NODE_ID node : m_state.netlist.nodes) {
        int x = 0, y = 0;
        const bool locked = is_fixed(node.value, x, y);
        if (!is_located(eplace, node)) {
            // Locked nodes are never cleared; one without a position receives its lock location
            // here, because the second pass skips locked nodes.
            if (locked) place(eplace, node, FLOAT_LOC{float(x), float(y), 0});
        } else if (!locked) {
            eplace.locations[node.value] = unplaced;
        }
    }

    // Entry i of m_nodes and node i of the solved netlist are taken as the same node, so a
    // difference in size would assign positions to the wrong nodes.
    if (int(m_nodes.size()) != netlist.get_num_nodes()) TAVRO_INTERNAL_ERROR("(int) m_nodes.size() == nl->get_num_nodes()");
    int updated = 0;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const PART_NODE& part_node = *m_nodes[i];
        if (part_node.kind == PART_NODE_GLOBAL_NET) continue;
        const int32_t part = netlist.get_node(int32_t(i)).get_part();
        // A negative part means that the node was not assigned to one, and there is no rectangle
        // to look up.
        if (part < 0) continue;
        const std::array<int32_t, 4>& rect = m_part_rects[size_t(problem.get_part_const(part).get_id())];
        // The rectangle is min x, max x, min y, max y, both ends included. Columns 0 to 9 give
        // 4.5, floored to 4. A part without cells keeps -1 in all four, so its centre is -1 and
        // stops at the check below.
        const float cx = std::floor(float(rect[0] + rect[1]) * 0.5f), cy = std::floor(float(rect[2] + rect[3]) * 0.5f);
        if (cx < 0 || cx >= float(nx) || cy < 0 || cy >= float(ny)) {
            tavro_debug("Failed with out-of-bounds location: %.2f, %.2f", double(cx), double(cy));
            TAVRO_INTERNAL_ERROR("false");
        }
        // All unlocked nodes of the group land on the same point; nothing spreads them within the
        // part.
        for (uint32_t node : part_node.nodes) {
            int x = 0, y = 0;
            if (is_fixed(node, x, y)) continue;
            place(eplace, FIT::NODE_ID(node), FLOAT_LOC{cx, cy, 0});
            ++updated;
        }
    }
    eplace.enable_xy_map(nx, ny);

    if (m_opts.debug > 0) {
        tavro_debug("Updated %d node positions", updated);
        FIT::KI::print_netlist_net_wl_stats(m_state, true, true, false);
    }
    write_trace_placement("Part_Update");
    return true;
}
