#include "fitter/fitcc/fitter_fitcc_atom_mod_drc.h"

#include "stand_in/stand_in_journal.h"

void FITCC_ATOM_MOD_DRC::refresh_if_necessary(FITCC_TDC_UTILITY* utility) {
    journal_record("FITCC_ATOM_MOD_DRC::refresh_if_necessary", utility ? "utility" : "null");
}

void FITCC_ATOM_MOD_DRC::build_dont_touch_verification_sets() {
    journal_record("FITCC_ATOM_MOD_DRC::build_dont_touch_verification_sets");
}

void FITCC_ATOM_MOD_DRC::write_cached_atom_mod_info(void* table) {
    journal_record("FITCC_ATOM_MOD_DRC::write_cached_atom_mod_info", table ? "table" : "null");
}

void FITCC_ATOM_MOD_DRC::verify_dont_touch() { journal_record("FITCC_ATOM_MOD_DRC::verify_dont_touch"); }
