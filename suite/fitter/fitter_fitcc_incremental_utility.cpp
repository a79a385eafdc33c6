/*
 * Journals the post-fit assignment step and decodes its scripted value into the two out flags.
 */
#include "fitter/fitter_fitcc_incremental_utility.h"

#include "stand_in/stand_in_journal.h"

#include <string>

bool FITCC_INCREMENTAL_UTILITY::process_postfit_veskal_assignments_if_necessary(bool& netlist_changed,
                                                                                 bool& translate_ports) {
    const JOURNAL_ANSWER answer =
        journal_record("FITCC_INCREMENTAL_UTILITY::process_postfit_veskal_assignments_if_necessary");
    const std::string flags = answer.value.value_or("0,0");
    // "1,0" sets the first flag alone; a value not three characters long clears both.
    netlist_changed = flags.size() == 3 && flags[0] == '1';
    translate_ports = flags.size() == 3 && flags[2] == '1';
    return !answer.failed;
}
