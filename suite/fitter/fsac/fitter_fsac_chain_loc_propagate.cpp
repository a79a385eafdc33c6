/*
 * Spreads the location constraint of each chain's first atom to the atoms that follow it. The
 * derived class supplies the chain's shape through is_chain_start and get_next_atom_in_chain,
 * while work walks the chains and writes to the design's constraints. The journal gives the result
 * even when there is no netlist or design to work on.
 */
#include "fitter/fsac/fitter_fsac_chain_loc_propagate.h"

#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The start's constraint for the atom `step` sites along its chain.
FMAIN_LOCATION_CONSTRAINT moved_along_chain(const FMAIN_LOCATION_CONSTRAINT& start, int step) {
    FMAIN_LOCATION_CONSTRAINT moved = start;
    // Adding a step to the "any" coordinate would turn it into a particular one, so such a
    // constraint is returned unchanged.
    if (!start.has_box() || start.get_locked().z == FMAIN_ANY_COORDINATE) return moved;
    FMAIN_LOCKED_CONSTRAINT locked = start.get_locked();
    locked.z += step;
    moved.add_locked_constraint(start.get_source(), locked);
    return moved;
}

}  // namespace

bool FSAC_CHAIN_LOC_PROPAGATE_OP::work() {
    CDB_ATOM_NETLIST* netlist = m_env ? m_env->get_atom_netlist() : nullptr;
    FITCC_DESIGN* design = m_env ? m_env->get_design() : nullptr;
    if (netlist && design) {
        std::vector<CDB_ATOM_NODE*> starts;
        for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (is_chain_start(atom)) starts.push_back(atom);
        for (CDB_ATOM_NODE* start : starts) {
            const FMAIN_LOCATION_CONSTRAINT constraint = design->get_atom_location_constraint(start->get_id());
            std::unordered_set<const CDB_ATOM_NODE*> seen{start};  // a looped chain ends where it closes
            // Counts the start, and doubles as the offset of the atom being visited: with the
            // start at z 4, the first follower gets 4 + 1 = 5 and the second 6.
            int length = 1;
            for (CDB_ATOM_NODE* next = get_next_atom_in_chain(start); next && seen.insert(next).second;
                 next = get_next_atom_in_chain(next), ++length) {
                if (!constraint.is_empty())
                    design->add_atom_location_constraint(next->get_id(), moved_along_chain(constraint, length),
                                                         constraint.get_source());
            }
            journal_record("FSAC_CHAIN_LOC_PROPAGATE_OP::chain", start->get_instance_name() + ", " + std::to_string(length));
        }
    }
    return journal_record("FSAC_CHAIN_LOC_PROPAGATE_OP::work").as_bool();
}
