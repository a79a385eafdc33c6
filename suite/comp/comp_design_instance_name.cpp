/*
 * Looks up an atom's instance name by its hierarchical path in the current design's namespace. A
 * null atom gives null, as a missing design does.
 */
#include "comp/comp_design_instance_name.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_hdb_namespace.h"

HDB_INSTANCE_NAME* comp_design_instance_name(const CDB_ATOM_NODE* atom) {
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    return design && atom ? design->get_namespace().find_instance_name_by_path(atom->get_string_hpath()) : nullptr;
}

// An output terminal is named by its atom.
HDB_INSTANCE_NAME* CDB_ATOM_OTERM::get_instance_name() const { return comp_design_instance_name(m_node); }
