/*
 * Journals the tracemark steps by name; the two queries return the journal's answer, while the
 * flag update discards it.
 */
#include "fitter/fitcc/fitter_tracemark.h"

#include "stand_in/stand_in_journal.h"

void TRACEMARK::update_oterm_hdb_instance_tappable_flags() {
    journal_record("TRACEMARK::update_oterm_hdb_instance_tappable_flags");
}
bool TRACEMARK::is_save_to_database() { return journal_record("TRACEMARK::is_save_to_database").as_bool(); }
bool TRACEMARK::save_tracemark_required_info() {
    return journal_record("TRACEMARK::save_tracemark_required_info").as_bool();
}
