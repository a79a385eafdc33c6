/*
 * Records the report flush in the journal without writing a report.
 */
#include "fitter/fitcc/fitter_fitcc_periphery_flow.h"

#include "stand_in/stand_in_journal.h"

void FITCC_PERIPHERY_FLOW::flush_atom_mod_report() { journal_record("FITCC_PERIPHERY_FLOW::flush_atom_mod_report"); }
