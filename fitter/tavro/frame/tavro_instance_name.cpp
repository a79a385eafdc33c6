/*
 * Finds an atom's name object by its path; a null atom gives null before its path is read.
 */
#include "frame/tavro_instance_name.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_hdb_namespace.h"

HDB_INSTANCE_NAME* tavro_find_instance_name(const CDB_ATOM_NODE* atom) {
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    return design && atom ? design->get_namespace().find_instance_name_by_path(atom->get_string_hpath()) : nullptr;
}
