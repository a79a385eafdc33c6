// The step the duplication passes share: make the duplicates and move the terminals to them.
#include "db/db_amm.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_dup_reg_debug.h"
#include "netlist_ops/tavro_dup_reg_passes.h"
#include "netlist_ops/tavro_dup_reg_texts.h"

// Makes one duplicate per group and returns them in group order; terminals in no group stay on
// reg. Groups must not be empty, and they must be gathered beforehand, since each reconnect takes
// a terminal out of the fanout of reg.
std::vector<CDB_ATOM_NODE*> duplicate_and_move_iterms(FITCC_ENV* env, CDB_ATOM_NODE* reg,
                                                      const std::vector<TAVRO_DUP_REG_ITERM_GROUP>& groups,
                                                      AMM_ATOM_MOD_UTILITY* amu, bool verbose) {
    std::vector<CDB_ATOM_NODE*> duplicates;
    for (const TAVRO_DUP_REG_ITERM_GROUP& iterm_vec : groups) {
        if (iterm_vec.empty()) DUP_REG_INTERNAL_ERROR("!iterm_vec.empty()");
        CDB_ATOM_NODE* new_atom = nullptr;
        const bool is_legal = amu->duplicate_atom(reg, &new_atom, false);
        if (!is_legal) DUP_REG_INTERNAL_ERROR("is_legal");
        if (!new_atom) DUP_REG_INTERNAL_ERROR("new_atom");
        // Location constraints are copied only when the environment has a design; the duplicate is
        // made either way.
        if (FITCC_DESIGN* design = env->get_design()) design->copy_atom_location_constraints(reg, new_atom, false, false);
        tavro_dup_reg_debug(verbose, DUP_REG_TEXT::DUPLICATED, reg, new_atom);
        CDB_ATOM_OTERM* output = new_atom->get_output_term_by_type(DB_OPORT_REGOUT, 0);
        for (CDB_ATOM_ITERM* iterm : iterm_vec) {
            amu->reconnect(iterm, output, false);
            tavro_dup_reg_debug(verbose, DUP_REG_TEXT::MOVED_ITERM, iterm->get_my_node(), iterm,
                                new_atom);
        }
        duplicates.push_back(new_atom);
    }
    return duplicates;
}

// One set of flags for the whole process, shared by the passes, so a limit reported in one run is
// not reported again by the same check in a later one.
TAVRO_DUP_REG_LIMIT_REPORTED& tavro_dup_reg_limit_reported() {
    static TAVRO_DUP_REG_LIMIT_REPORTED reported;
    return reported;
}
