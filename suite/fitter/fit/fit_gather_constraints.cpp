/*
 * Turns what holds each atom in place into shared constraints. Each atom yields at most one hold,
 * taken from the design's constraint or else from the lock on its placed location. The table gives
 * equal holds one constraint id and fills the indexes between constraints, nodes and regions as it
 * goes. Ids are positions in the constraint vectors, so those vectors have to grow in step.
 */
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dygr_place.h"
#include "fitter/fit/fit_gather_parts.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fmain/fitter_lregion.h"
#include "fitter/fmain/fitter_placement_constraints.h"

#include <fmt/format.h>

#include <map>
#include <optional>
#include <tuple>

namespace FIT::KI {
namespace {

// What a node is held to: an exact location (z -1: any sub-location), or a box list with the
// Zorvel region it came from (invalid for a plain box).
struct HOLD {
    // When this is set, boxes and zorvel stay empty; add_constraint() picks the kind of constraint
    // by it.
    std::optional<LOC_BASE<short>> exact;
    std::vector<BOX> boxes;
    ZORVEL_ID zorvel;
    std::string name;
};

// Holds with equal keys share one constraint.
using HOLD_KEY = std::tuple<bool, short, short, short, std::vector<BOX>, int>;
// The name is left out, so among equal holds the first one's name stands. The region id is
// included, so the same boxes under two regions make two constraints.
HOLD_KEY hold_key(const HOLD& hold) {
    const LOC_BASE<short> point = hold.exact.value_or(LOC_BASE<short>{});
    return {hold.exact.has_value(), point.x, point.y, point.z, hold.boxes, hold.zorvel.value};
}

BOX to_box(int x0, int y0, int x1, int y1) { return BOX{{short(x0), short(y0)}, {short(x1), short(y1)}}; }

std::string location_text(int x, int y, int z) {
    return z < 0 ? fmt::format("X{}_Y{}", x, y) : fmt::format("X{}_Y{}_N{}", x, y, z);
}

// Tries the cases in order: a region without a box of its own, then a single tile, then a box. A
// constraint that has both a region and a box skips the first case, and its region id is not kept.
std::optional<HOLD> hold_of_design(const FMAIN_LOCATION_CONSTRAINT& constraint, int cols, int rows) {
    if (constraint.is_empty()) return std::nullopt;
    if (constraint.get_region_id() != -1 && !constraint.has_box()) {
        const int32_t id = constraint.get_region_id();
        const LREGION::REGION* region = LREGION::MANAGER::get()->get_region_by_id(id);
        // A region the manager does not find still gives a hold, with no boxes and a name made
        // from its id, such as "Region 7".
        HOLD hold{std::nullopt, {}, ZORVEL_ID(id), region && !region->get_name().empty() ? region->get_name()
                                                                                        : "Region " + std::to_string(id)};
        if (region)
            for (const LREGION::BOX& box : region->get_boxes())
                hold.boxes.push_back(to_box(box.m_min_point.x, box.m_min_point.y, box.m_max_point.x, box.m_max_point.y));
        return hold;
    }
    const FMAIN_LOCKED_CONSTRAINT& locked = constraint.get_locked();
    const bool one_tile = !locked.x_is_any() && !locked.y_is_any() && locked.x0 == locked.x1 && locked.y0 == locked.y1;
    if (one_tile) {
        // Every negative z becomes -1, so holds on any sub-location of a tile get equal keys. With
        // x 3 and y 4, z -5 gives -1 and the name "X3_Y4", while z 2 gives "X3_Y4_N2".
        const short z = short(std::max(locked.z, -1));
        return HOLD{LOC_BASE<short>{short(locked.x0), short(locked.y0), z}, {}, {}, location_text(locked.x0, locked.y0, z)};
    }
    const PLACEMENT_BOX box = placement_region_of_constraint(constraint, cols, rows)->boxes.front();
    // The name joins the two corners: a box from (1, 2) to (5, 6) is named "X1_Y2_X5_Y6".
    return HOLD{std::nullopt, {to_box(box.x0, box.y0, box.x1, box.y1)}, {},
                location_text(box.x0, box.y0, -1) + "_" + location_text(box.x1, box.y1, -1)};
}

class CONSTRAINT_TABLE {
public:
    CONSTRAINT_TABLE(CONSTRAINTS& constraints, RAW_CONSTRAINTS& raw) : m_constraints(constraints), m_raw(raw) {}

    void add(NODE_ID node, const HOLD& hold) {
        // The candidate id is the index the next constraint will take. emplace keeps an existing
        // entry, so for a known key the candidate is dropped and the earlier id is used.
        const auto [entry, added] = m_ids.emplace(hold_key(hold), CONSTRAINT_ID(int(m_constraints.constraints.size())));
        const CONSTRAINT_ID id = entry->second;
        // This must run before the lines below, because it appends the node set that they index by
        // id.
        if (added) add_constraint(id, hold);
        m_constraints.node_to_constraint[node.value] = id;
        m_constraints.constraint_to_nodes[size_t(id.value)].insert(node);
        if (!hold.zorvel.is_valid()) return;
        m_constraints.node_to_zorvel[node] = hold.zorvel;
        m_constraints.zorvel_to_nodes.insert(hold.zorvel, NODE_SET()).first->value.insert(node);
    }

private:
    void add_constraint(CONSTRAINT_ID id, const HOLD& hold) {
        if (hold.exact) {
            m_constraints.constraints.push_back({EXACT_CONSTRAINT_DATA{*hold.exact}, {}});
            m_constraints.exact_to_constraint.insert(*hold.exact, CONSTRAINT_ID_LIST()).first->value.append_range(&id, &id + 1);
        } else {
            BOX_LIST boxes;
            boxes.assign_from_vector(hold.boxes);
            m_constraints.constraints.push_back({REGION_CONSTRAINT_DATA{boxes, hold.zorvel}, {}});
            // Constraints from different regions can have the same boxes, so one key may collect
            // several ids.
            m_constraints.region_to_constraints.insert(boxes, CONSTRAINT_ID_LIST()).first->value.append_range(&id, &id + 1);
        }
        m_constraints.constraint_names.push_back(hold.name);
        // One append here for each constraint and each name keeps all three vectors indexed by the
        // same id.
        m_constraints.constraint_to_nodes.emplace_back();
        if (hold.zorvel.is_valid()) {
            BOX_LIST boxes;
            boxes.assign_from_vector(hold.boxes);
            // A hold carries a single box list, which serves for both placement and routing.
            m_raw.zorvels.insert(hold.zorvel, ZORVEL_DATA{hold.zorvel, hold.name, boxes, boxes});
        }
    }

    CONSTRAINTS& m_constraints;
    RAW_CONSTRAINTS& m_raw;
    std::map<HOLD_KEY, CONSTRAINT_ID> m_ids;
};

}  // namespace

void gather_constraints(const std::vector<const CDB_ATOM_NODE*>& atoms, const FITCC_DESIGN* design,
                        const DYGR_PLACE_INFO* grid, size_t node_bound, CONSTRAINTS& constraints, RAW_CONSTRAINTS& raw) {
    // An invalid id marks a node without a constraint. The table writes by node id without a
    // check, so node_bound must exceed every atom's id.
    constraints.node_to_constraint.assign(node_bound, CONSTRAINT_ID());
    const int cols = grid ? grid->get_num_cols() : 0, rows = grid ? grid->get_num_rows() : 0;
    CONSTRAINT_TABLE table(constraints, raw);
    for (const CDB_ATOM_NODE* atom : atoms) {
        const NODE_ID node(atom->get_id());
        std::optional<HOLD> hold = design ? hold_of_design(design->get_atom_location_constraint(node.value), cols, rows)
                                          : std::nullopt;
        const int32_t location = atom->get_location_index();
        // Without a grid, or with a negative location index, there is no block, so the atom's lock
        // gives no hold.
        const DYGR_PLACE_BLOCK* block = grid && location >= 0 ? grid->get_place_block(DEV_GID(location)) : nullptr;
        // The design's constraint takes precedence; the lock counts only when the design gives no
        // hold.
        if (!hold && block && atom_location_locked(atom)) {
            hold = HOLD{LOC_BASE<short>{short(block->get_x()), short(block->get_y()), short(block->get_z())}, {}, {},
                        location_text(block->get_x(), block->get_y(), block->get_z())};
        }
        if (hold) table.add(node, *hold);
    }
}

}  // namespace FIT::KI
