/*
 * Journals the requests for simulation files; a null label is recorded as empty text.
 */
#include "fitter/fitcc/fitter_nct.h"

#include "stand_in/stand_in_journal.h"

namespace NCT {
void create_noc_sim_sv_file(const char* label) { journal_record("NCT::create_noc_sim_sv_file", label ? label : ""); }
void create_noc_sim_h_file() { journal_record("NCT::create_noc_sim_h_file"); }
}  // namespace NCT
