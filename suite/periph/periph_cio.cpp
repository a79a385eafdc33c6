/*
 * Passes both I/O steps to the call journal, whose answer decides the translation's result.
 */
#include "periph/periph_cio.h"

#include "stand_in/stand_in_journal.h"

bool CIO::translate_current_strengths(bool flag) {
    return journal_record("CIO::translate_current_strengths", flag ? "true" : "false").as_bool();
}

void CIO::report_io_rules() { journal_record("CIO::report_io_rules"); }
