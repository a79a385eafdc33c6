/*
 * Both cache operations only record their call in the journal; the netlist argument is not used.
 */
#include "db/db_lutil_atom.h"

#include "stand_in/stand_in_journal.h"

void LUTIL_ATOM::invalidate_partition_id_for_atom_id_cache() {
    journal_record("LUTIL_ATOM::invalidate_partition_id_for_atom_id_cache");
}

void LUTIL_ATOM::initialize_port_type_order_cache(CDB_ATOM_NETLIST*) {
    journal_record("LUTIL_ATOM::initialize_port_type_order_cache");
}
