/*
 * Compares an atom's default device element with DEV_ELEMENT_NOC_INIU; null yields false.
 */
#include "db/db_noc_design_util.h"

#include "db/db_cdb_atom.h"
#include "ddb/ddb_dev_element.h"

bool NOC::DESIGN_UTIL::is_initiator(const CDB_ATOM_NODE* atom, int) {
    return atom && atom->get_default_dev_element() == DEV_ELEMENT_NOC_INIU;
}
