/*
 * Answers the pre-placement operations from the call journal: each records its name and returns
 * the scripted result, leaving the netlist untouched.
 */
#include "fitter/fitcc/fitter_prefit_ops.h"

#include "stand_in/stand_in_journal.h"

#include <string>

bool FITCC_CHECK_LCELL_LEGALITY_OP::check_netlist_lcells_prefit() {
    return journal_record("FITCC_CHECK_LCELL_LEGALITY_OP::check_netlist_lcells_prefit").as_bool();
}

bool FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP::work() {
    return journal_record("FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP::work").as_bool();
}

bool FSAC_RAM_DUP_DATA_OP::work() { return journal_record("FSAC_RAM_DUP_DATA_OP::work").as_bool(); }

// Whether a drc was passed is recorded, not its address, so the entry is repeatable: a drc and
// type 2 give "drc, 2".
bool FSAC::pack_registers_opportunistically_simplified(FITCC_ENV*, FITCC_ATOM_MOD_DRC* drc, int regpack_type) {
    return journal_record("FSAC::pack_registers_opportunistically_simplified",
                          std::string(drc ? "drc" : "null") + ", " + std::to_string(regpack_type))
        .as_bool();
}
