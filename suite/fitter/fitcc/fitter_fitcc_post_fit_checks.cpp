/*
 * Each call leaves one journal entry. The LUTRAM check returns the journal's answer, while the
 * other two drop it and so cannot report a failure.
 */
#include "fitter/fitcc/fitter_fitcc_post_fit_checks.h"

#include "stand_in/stand_in_journal.h"

void FITCC_POST_FIT_CHECKER::run_legality_checks() const {
    (void)m_env;
    journal_record("FITCC_POST_FIT_CHECKER::run_legality_checks");
}

bool FITCC_CHECK_LUTRAM_LEGALITY_OP::check() {
    (void)m_env;
    return journal_record("FITCC_CHECK_LUTRAM_LEGALITY_OP::check").as_bool();
}

void FITCC_IGNORED_ASSIGNMENTS_REPORT::flush(bool enabled) {
    journal_record("FITCC_IGNORED_ASSIGNMENTS_REPORT::flush", enabled ? "true" : "false");
}
