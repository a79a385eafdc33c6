/*
 * Keeps one process-wide manager that remembers the last netlist given, even when the journal's
 * answer to initialize is false.
 */
#include "legality/legality_lmacro.h"

#include "db/db_cdb_atom.h"
#include "stand_in/stand_in_journal.h"

namespace LMACRO {

MANAGER* MANAGER::get() {
    static MANAGER manager;
    return &manager;
}

bool MANAGER::initialize(CDB_ATOM_NETLIST* netlist) {
    m_netlist = netlist;
    return journal_record("LMACRO::MANAGER::initialize", netlist ? netlist->get_instance_name() : "null").as_bool();
}

}  // namespace LMACRO
