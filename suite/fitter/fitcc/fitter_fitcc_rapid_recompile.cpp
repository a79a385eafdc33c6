/*
 * Answers two questions from the recompile decisions and journals two requests. The requests drop
 * the journal's answer, so a scripted failure of either does not reach the caller.
 */
#include "fitter/fitcc/fitter_fitcc_rapid_recompile.h"

#include "comp/comp_rapid.h"
#include "stand_in/stand_in_journal.h"

#include <string>

bool FITCC_RAPID_RECOMPILE_UTILITY::all_partitions_can_skip_fitter() {
    return RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT::FINAL);
}

bool FITCC_RAPID_RECOMPILE_UTILITY::atom_from_pfit_netlist(unsigned atom_id) {
    return rapid_recompile_settings().pfit_netlist_atom_ids.count(atom_id) != 0;
}

void FITCC_RAPID_RECOMPILE_UTILITY::cache_routing_preservation(bool success) {
    journal_record("FITCC_RAPID_RECOMPILE_UTILITY::cache_routing_preservation", success ? "true" : "false");
}

void FITCC_RAPID_RECOMPILE_UTILITY::generate_rapid_recompile_reports(bool enabled, bool full_check) {
    // Both flags go into one argument string: enabled without the full check is recorded as "true,
    // false".
    journal_record("FITCC_RAPID_RECOMPILE_UTILITY::generate_rapid_recompile_reports",
                   std::string(enabled ? "true" : "false") + (full_check ? ", true" : ", false"));
}
