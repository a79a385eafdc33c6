/*
 * Each operation only records a journal entry and returns the scripted answer as a bool; the
 * power-up operation also records its step number, so its steps can be told apart.
 */
#include "fitter/fsac/fitter_fsac_prefit_ops.h"

#include "stand_in/stand_in_journal.h"

#include <string>

bool FSAC_FF_POWER_UP_OP::work(OPERATION_STEP step) {
    return journal_record("FSAC_FF_POWER_UP_OP::work", std::to_string(step)).as_bool();
}
bool FSAC_PRE_FIT_NETLIST_ADJUST_OP::work() { return journal_record("FSAC_PRE_FIT_NETLIST_ADJUST_OP::work").as_bool(); }
bool FSAC_GLOBAL_ASGN_OP::work() { return journal_record("FSAC_GLOBAL_ASGN_OP::work").as_bool(); }
bool FSAC_METASTABLE_FF_CONVERSION_OP::work() {
    return journal_record("FSAC_METASTABLE_FF_CONVERSION_OP::work").as_bool();
}
