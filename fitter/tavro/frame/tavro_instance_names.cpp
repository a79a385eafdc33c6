/*
 * Gets atom names in two ways: a plain lookup passed on to a helper, and a short path whose name
 * object may be created on the way.
 */
#include "frame/tavro_instance_names.h"

#include "comp/comp_design_instance_name.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_iname.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_namespace.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

HDB_INSTANCE_NAME* tavro_design_instance_name(const CDB_ATOM_NODE* atom) { return comp_design_instance_name(atom); }

std::string tavro_atom_short_hpath(FITCC_ENV* env, const CDB_ATOM_NODE* atom) {
    const HDB_INSTANCE_NAME* name = cdb_get_or_create_instance_name(env->get_cmp()->get_hdb_namespace(), atom);
    // Without a name object the atom's own path string is used.
    return name ? name->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : atom->get_string_hpath();
}
