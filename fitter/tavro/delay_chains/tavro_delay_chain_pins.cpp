/*
 * Answers two questions about an atom: whether the environment's modification checker lets the
 * operation change it, and which text names its pin, with the atom's own path standing in when it
 * has no instance name.
 */
#include "delay_chains/tavro_delay_chain_pins.h"

#include "db/db_cdb_atom.h"
#include "db/db_hdb_name.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_instance_names.h"

namespace {

constexpr int ATOM_MOD_DELAY_CHAIN_OPERATION = 24;

}  // namespace

bool tavro_delay_chain_change_allowed(FITCC_ENV* env, const CDB_ATOM_NODE* atom) {
    // Without a checker there is no restriction, so the answer is yes.
    FITCC_ATOM_MOD_DRC* checker = env->get_atom_mod_drc();
    return !checker || checker->atom_mod_allowed_for_operation(atom->get_id(), ATOM_MOD_DELAY_CHAIN_OPERATION, nullptr,
                                                               nullptr, nullptr, false);
}

std::string tavro_delay_chain_pin_name(const CDB_ATOM_NODE* atom) {
    const HDB_INSTANCE_NAME* name = tavro_design_instance_name(atom);
    return name ? name->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : atom->get_string_hpath();
}
