/*
 * Records each check or report in the call journal without inspecting the netlist or chip; the two
 * checks return the journal's answer as their result.
 */
#include "db/db_cut_checks.h"

#include "stand_in/stand_in_journal.h"

bool cut_sanity_check_latch_info(CDB_ATOM_NETLIST*, bool report) {
    return journal_record("cut_sanity_check_latch_info", report ? "true" : "false").as_bool();
}

void CUT_UTIL::report_migration_io_info() { journal_record("CUT_UTIL::report_migration_io_info"); }

bool CUT_UTIL::validate_location_assignments(CDB_CHIP_DB_ENTRY* chip) {
    return journal_record("CUT_UTIL::validate_location_assignments", chip ? "chip" : "null").as_bool();
}
