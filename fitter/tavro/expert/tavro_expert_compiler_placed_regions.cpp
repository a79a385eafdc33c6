// Unplaced core atoms whose early placement lies in a compiler-placed region are constrained to
// that region, so that the placer keeps the partitioning.
#include "db/db_cut.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_lregion.h"
#include "partitioner/tavro_compiler_placed_regions.h"
#include "partitioner/tavro_partitioner_regions.h"

#include <optional>

namespace {

bool may_be_constrained(const CDB_ATOM_NODE& atom) {
    return atom.is_modifiable() && atom.get_location_index() == -1 && !CUT_ATOM_UTIL::is_zipi_marked_reg(&atom) &&
           !CUT_ATOM_UTIL::must_be_in_periphery(&atom) && !CUT_ATOM_UTIL::is_periphery_ff(&atom);
}

// The boxes of the Zorvel region the constraint names: none without one, no box for an id that
// names no region.
std::optional<std::vector<TAVRO_BOX>> zorvel_boxes_of(const FMAIN_LOCATION_CONSTRAINT& constraint) {
    if (constraint.get_region_id() == -1) return std::nullopt;
    const LREGION::REGION* region = LREGION::MANAGER::get()->get_region_by_id(constraint.get_region_id());
    return region ? region->get_boxes() : std::vector<TAVRO_BOX>{};
}

}  // namespace

bool TAVRO_EXPERT::constrain_to_compiler_placed_regions() {
    CDB_ATOM_NETLIST* atoms = m_env->get_atom_netlist();
    const std::vector<CDB_ATOM_REGION> regions =
        atoms ? atoms->get_compiler_placed_regions(TAVRO_PARTITIONER_REGION_KIND) : std::vector<CDB_ATOM_REGION>{};
    if (regions.empty()) return true;
    for (CDB_ATOM_NODE* atom : atoms->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!may_be_constrained(*atom)) continue;
        int32_t x = -1, y = -1;
        atom->get_eplace_location(x, y);
        if (x == -1 || y == -1) continue;
        const std::optional<std::vector<TAVRO_BOX>> zorvel =
            zorvel_boxes_of(m_design->get_atom_location_constraint(atom->get_id()));
        const CDB_ATOM_REGION* region = tavro_compiler_placed_region_for(regions, x, y, zorvel ? &*zorvel : nullptr);
        if (!region) continue;
        const FMAIN_LOCATION_CONSTRAINT constraint(
            FMAIN_LOCKED_CONSTRAINT(region->x0, region->y0, region->x1, region->y1),
            FMAIN_CONSTRAINT_SOURCE_COMPILER_PLACED_REGION);
        m_design->add_atom_location_constraint(atom->get_id(), constraint, constraint.get_source());
    }
    return true;
}
