/*
 * Journals two design loading steps and returns their scripted results; no constraint or atom data
 * is changed here.
 */
#include "fitter/fitter_fitcc_design.h"

#include "stand_in/stand_in_journal.h"

bool FITCC_DESIGN::clear_existing_location_constraints() {
    return journal_record("FITCC_DESIGN::clear_existing_location_constraints").as_bool();
}

bool FITCC_DESIGN::load_atom_information_which_requires_basic_information_load() {
    return journal_record("FITCC_DESIGN::load_atom_information_which_requires_basic_information_load").as_bool();
}
