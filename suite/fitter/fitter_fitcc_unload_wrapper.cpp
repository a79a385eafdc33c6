/*
 * Journals the unload stage on construction and the release on destruction, so scope decides when
 * the release is recorded.
 */
#include "fitter/fitter_fitcc_unload_wrapper.h"

#include "stand_in/stand_in_journal.h"

#include <string>

FITCC_UNLOAD_WRAPPER::FITCC_UNLOAD_WRAPPER(int unload_stage) {
    journal_record("FITCC_UNLOAD_WRAPPER", std::to_string(unload_stage));
}

FITCC_UNLOAD_WRAPPER::~FITCC_UNLOAD_WRAPPER() { journal_record("FITCC_UNLOAD_WRAPPER::release"); }
