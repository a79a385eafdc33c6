/*
 * Turns location constraints into tile regions and tells which atoms must keep their site. The
 * function made for a design looks an atom's constraint up at each call through a reference, but
 * fixes the grid size when it is made.
 */
#include "fitter/fmain/fitter_placement_constraints.h"

#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom_node.h"
#include "db/db_cut.h"
#include "fitter/fmain/fitter_lregion.h"

namespace {

// The range of a coordinate, the whole axis when it may take any value.
std::pair<int, int> range(int32_t low, int32_t high, bool any, int size) {
    // Corners are inclusive, so a free coordinate on an axis of 10 tiles runs from 0 to 9.
    return any ? std::pair(0, size - 1) : std::pair(int(low), int(high));
}

}  // namespace

std::optional<PLACEMENT_REGION> placement_region_of_constraint(const FMAIN_LOCATION_CONSTRAINT& constraint, int cols,
                                                               int rows) {
    // The box is tested first: a constraint with both a box and a region id follows the box.
    if (constraint.has_box()) {
        const FMAIN_LOCKED_CONSTRAINT& locked = constraint.get_locked();
        const auto [x0, x1] = range(locked.x0, locked.x1, locked.x_is_any(), cols);
        const auto [y0, y1] = range(locked.y0, locked.y1, locked.y_is_any(), rows);
        return PLACEMENT_REGION{{{x0, y0, x1, y1}}, locked.z};
    }
    // No region leaves the atom free, whereas the empty region returned below for an unknown id
    // holds no site.
    if (constraint.get_region_id() == -1) return std::nullopt;
    PLACEMENT_REGION region;
    if (const LREGION::REGION* zorvel = LREGION::MANAGER::get()->get_region_by_id(constraint.get_region_id()))
        for (const LREGION::BOX& box : zorvel->get_boxes())
            region.boxes.push_back({box.m_min_point.x, box.m_min_point.y, box.m_max_point.x, box.m_max_point.y});
    return region;
}

PLACEMENT_REGION_OF placement_regions_of_design(const FITCC_DESIGN& design, const ROUTE_DEVICE& device) {
    const int cols = device.place_info().get_num_cols(), rows = device.place_info().get_num_rows();
    return [&design, cols, rows](const CDB_ATOM_NODE* atom) {
        return placement_region_of_constraint(design.get_atom_location_constraint(atom->get_id()), cols, rows);
    };
}

bool atom_location_locked(const CDB_ATOM_NODE* atom) {
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    // Without the interface there is no metadata to read, so no atom counts as locked.
    if (!a2c) return false;
    const auto metadata = [&](const char* key) {
        return a2c->get_atom_metadata(atom, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, key));
    };
    if (metadata("LOCATION_LOCK") == KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED")) return true;
    // A periphery-core zipi register placed at its periphery port.
    return !metadata("P2C_ZIPI").is_null() && atom->get_location_index() != -1 && CUT_ATOM_UTIL::is_zipi_marked_reg(atom);
}
