#include "db/db_lutil_atom.h"

#include "stand_in/stand_in_journal.h"

void LUTIL_ATOM::invalidate_partition_id_for_atom_id_cache() {
    journal_record("LUTIL_ATOM::invalidate_partition_id_for_atom_id_cache");
}
