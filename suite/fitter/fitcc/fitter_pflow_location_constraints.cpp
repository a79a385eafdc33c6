/*
 * Turns the locked constraint of an atom into coordinates, boxes and a yes or no for a site. Two
 * helpers feed the queries: one fetches the constraint from the current design, the other the
 * current device's place info. A missing environment, design or atom reads as no constraint, and a
 * missing device as no place info. Nothing is cached, so an answer holds until the design, netlist
 * or device changes.
 */
#include "fitter/fitcc/fitter_pflow_location_constraints.h"

#include "db/db_cdb_atom.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

#include <optional>

namespace {

std::optional<FMAIN_LOCKED_CONSTRAINT> pflow_locked_constraint(const CDB_ATOM_NODE* atom) {
    const FITCC_ENV* env = FITCC_ENV::get_env();
    const FITCC_DESIGN* design = env && atom ? env->get_design() : nullptr;
    if (!design) return std::nullopt;
    const FMAIN_LOCKED_CONSTRAINT locked =
        design->get_atom_location_constraint(atom->get_id()).get_locked_constraint(FMAIN_CONSTRAINT_SOURCE_LOCKED);
    if (!locked.has_constraint()) return std::nullopt;
    return locked;
}

const DYGR_PLACE_INFO* pflow_place_info() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    const DYGR_DIE_INFO* dygr = die ? die->get_dygr_die_info() : nullptr;
    return dygr ? dygr->get_place_info() : nullptr;
}

// A coordinate range whose open ends span the device's extent along the axis.
void pflow_span(int32_t low, int32_t high, int extent, int& from, int& to) {
    // Open ends are replaced independently: with an extent of 100, an open low end and a high of
    // 12 give 0 to 12, while 5 and an open high end give 5 to 99.
    from = low == FMAIN_ANY_COORDINATE ? 0 : low;
    to = high == FMAIN_ANY_COORDINATE ? extent - 1 : high;
}

}  // namespace

// Both corners count, hence the + 1: x 2 to 4 and y 7 to 7 cover 3 * 1 = 3 tiles. The sides are
// widened before multiplying so that the product is formed in 64 bits.
long long FPP_BBOX::area() const {
    return static_cast<long long>(xmax - xmin + 1) * static_cast<long long>(ymax - ymin + 1);
}

bool PFLOW_LOCATION_CONSTRAINTS::has_location_constraint(const CDB_ATOM_NODE* atom) const {
    return pflow_locked_constraint(atom).has_value();
}

bool PFLOW_LOCATION_CONSTRAINTS::is_exact_location(const CDB_ATOM_NODE* atom) const {
    const std::optional<FMAIN_LOCKED_CONSTRAINT> locked = pflow_locked_constraint(atom);
    return locked && locked->is_specified_exactly();
}

PFLOW_EXACT_LOCATION PFLOW_LOCATION_CONSTRAINTS::get_exact_location(const CDB_ATOM_NODE* atom) const {
    const std::optional<FMAIN_LOCKED_CONSTRAINT> locked = pflow_locked_constraint(atom);
    if (!locked || !locked->is_specified_exactly()) return {};
    PFLOW_EXACT_LOCATION location{locked->get_xmin(), locked->get_ymin(), locked->get_sub_location(), DEV_ELEMENT_INVALID};
    const DYGR_PLACE_INFO* place = pflow_place_info();
    // Without place info the gid stays illegal and the element invalid, but the constraint's
    // coordinates are still returned.
    const DEV_GID gid = place ? place->get_location_gid(location.x, location.y, location.z) : DEV_ILLEGAL_GLOBAL_ID;
    if (const DYGR_PLACE_BLOCK* block = place ? place->get_place_block(gid) : nullptr) location.element = block->get_element_enum();
    return location;
}

std::vector<FPP_BBOX> PFLOW_LOCATION_CONSTRAINTS::get_region_boxes(const CDB_ATOM_NODE* atom) const {
    const std::optional<FMAIN_LOCKED_CONSTRAINT> locked = pflow_locked_constraint(atom);
    if (!locked) return {};
    const DYGR_PLACE_INFO* place = pflow_place_info();
    FPP_BBOX box;
    pflow_span(locked->get_xmin(), locked->get_xmax(), place ? place->get_num_cols() : 0, box.xmin, box.xmax);
    pflow_span(locked->get_ymin(), locked->get_ymax(), place ? place->get_num_rows() : 0, box.ymin, box.ymax);
    return {box};
}

bool PFLOW_LOCATION_CONSTRAINTS::is_location_acceptable(const CDB_ATOM_NODE* atom, DEV_GID location) const {
    const DYGR_PLACE_INFO* place = pflow_place_info();
    const DYGR_PLACE_BLOCK* block = place && atom ? place->get_place_block(location) : nullptr;
    // The kind must match before any constraint is considered, so an unconstrained atom is also
    // refused a site of another kind.
    if (!block || block->get_element_enum() != DEV_ELEMENT_ENUM(atom->get_default_dev_element())) return false;
    if (const std::optional<FMAIN_LOCKED_CONSTRAINT> locked = pflow_locked_constraint(atom)) {
        // The box list holds exactly one box here, because a locked constraint was just found by
        // the same look-up; front() relies on that.
        const FPP_BBOX box = get_region_boxes(atom).front();
        if (block->get_x() < box.xmin || block->get_x() > box.xmax || block->get_y() < box.ymin || block->get_y() > box.ymax)
            return false;
        if (locked->get_sub_location() != FMAIN_ANY_COORDINATE && locked->get_sub_location() != block->get_z()) return false;
    }
    // Occupancy is known from the netlist alone; without one the site counts as free.
    CDB_ATOM_NETLIST* netlist = FITCC_ENV::get_env() ? FITCC_ENV::get_env()->get_atom_netlist() : nullptr;
    if (!netlist) return true;
    // Scans the netlist on each call that gets this far. The atom itself is skipped, so the site
    // it already holds stays acceptable to it.
    for (const CDB_ATOM_NODE* other : netlist->nodes(CDB_TRAVERSE_HIERARCHY))
        if (other != atom && other->get_location_index() == static_cast<int32_t>(location)) return false;
    return true;
}
