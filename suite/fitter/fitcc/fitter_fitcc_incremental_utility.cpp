/*
 * Turns each step of the netlist-reuse utility into a call-journal entry and hands back the
 * journal's answer where the step has a result. The methods share no state and do not call one
 * another. Only the post-fit assignment step reads more than a yes or no from its answer.
 */
#include "fitter/fitcc/fitter_fitcc_incremental_utility.h"

#include "db/db_cdb_atom.h"
#include "stand_in/stand_in_journal.h"

#include <string>

bool FITCC_INCREMENTAL_UTILITY::process_postfit_veskal_assignments_if_necessary(bool& netlist_changed,
                                                                                 bool& translate_ports) {
    const JOURNAL_ANSWER answer =
        journal_record("FITCC_INCREMENTAL_UTILITY::process_postfit_veskal_assignments_if_necessary");
    // Without a scripted value both flags come out false, and the call still succeeds unless the
    // script fails it.
    const std::string flags = answer.value.value_or("0,0");
    // The text must be exactly three characters, so "1,0" gives changed and no translation, while
    // "1" or "1, 0" clears both flags. They are assigned even when the call fails.
    netlist_changed = flags.size() == 3 && flags[0] == '1';
    translate_ports = flags.size() == 3 && flags[2] == '1';
    return !answer.failed;
}

void FITCC_INCREMENTAL_UTILITY::set_has_unrouted_postfit_veskal_connections(bool unrouted) {
    journal_record("FITCC_INCREMENTAL_UTILITY::set_has_unrouted_postfit_veskal_connections", unrouted ? "true" : "false");
}

bool FITCC_INCREMENTAL_UTILITY::is_empty_flow_enabled() {
    return journal_record("FITCC_INCREMENTAL_UTILITY::is_empty_flow_enabled").as_bool();
}

void FITCC_INCREMENTAL_UTILITY::hide_locked_nodes(void* filter) {
    journal_record("FITCC_INCREMENTAL_UTILITY::hide_locked_nodes", filter ? "filter" : "null");
}

bool FITCC_INCREMENTAL_UTILITY::create_postfit_rcf() {
    return journal_record("FITCC_INCREMENTAL_UTILITY::create_postfit_rcf").as_bool();
}

bool FITCC_INCREMENTAL_UTILITY::save_rcf_for_retry() {
    return journal_record("FITCC_INCREMENTAL_UTILITY::save_rcf_for_retry").as_bool();
}

void FITCC_INCREMENTAL_UTILITY::show_locked_nodes(bool success, bool keep_hidden) {
    // Both flags share one argument text, such as "true, false".
    journal_record("FITCC_INCREMENTAL_UTILITY::show_locked_nodes",
                   std::string(success ? "true" : "false") + ", " + (keep_hidden ? "true" : "false"));
}

bool FITCC_INCREMENTAL_UTILITY::allowed_to_optimize_delay_chain(const CDB_ATOM_NODE* atom) {
    // The atom's id is recorded, or "null" without an atom, so a null atom is accepted.
    return journal_record("FITCC_INCREMENTAL_UTILITY::allowed_to_optimize_delay_chain",
                          atom ? std::to_string(atom->get_id()) : "null")
        .as_bool();
}

bool FITCC_INCREMENTAL_UTILITY::any_optimizable_delay_chains() {
    return journal_record("FITCC_INCREMENTAL_UTILITY::any_optimizable_delay_chains").as_bool();
}
