/*
 * Journals the request without arguments and drops the answer.
 */
#include "fitter/fitcc/fitter_fitcc_pr_pof.h"

#include "stand_in/stand_in_journal.h"

void FITCC_PR_POF_UTILITY::process_prpof_id() { journal_record("FITCC_PR_POF_UTILITY::process_prpof_id"); }
