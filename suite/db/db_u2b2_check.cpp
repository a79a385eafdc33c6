/*
 * Journals a check run and returns the journal's scripted answer.
 */
#include "db/db_u2b2_check.h"

#include "stand_in/stand_in_journal.h"

bool U2B2_CHECK_OP::work(CDB_CHIP_DB_ENTRY* chip) {
    return journal_record("U2B2_CHECK_OP::work", chip && m_bundle ? "chip" : "null").as_bool();
}
