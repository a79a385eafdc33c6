/*
 * Applying the design hash only leaves an entry in the journal.
 */
#include "fitter/fitcc/fitter_fitcc_design_hash.h"

#include "stand_in/stand_in_journal.h"

void FITCC_DESIGN_HASH_UTILITY::apply_design_hash() { journal_record("FITCC_DESIGN_HASH_UTILITY::apply_design_hash"); }
