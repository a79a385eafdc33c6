/*
 * Passes the core-clock check to the call journal and drops the answer.
 */
#include "periph/periph_hssi.h"

#include "stand_in/stand_in_journal.h"

void HSSI::hssi_legality_checker_are_coreclk_connections_valid() {
    journal_record("HSSI::hssi_legality_checker_are_coreclk_connections_valid");
}
