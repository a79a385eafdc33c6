/*
 * Records the object's lifetime and each work call in the journal. Copying is deleted, so every
 * destruction entry belongs to an object whose construction was recorded; work also logs its
 * operation type.
 */
#include "fitter/fsac/fitter_fsac_programmable_clock_skew_op.h"

#include "stand_in/stand_in_journal.h"

#include <string>

FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::FSAC_PROGRAMMABLE_CLOCK_SKEW_OP(FITCC_ENV*) {
    journal_record("FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::FSAC_PROGRAMMABLE_CLOCK_SKEW_OP");
}

FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::~FSAC_PROGRAMMABLE_CLOCK_SKEW_OP() {
    journal_record("FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::~FSAC_PROGRAMMABLE_CLOCK_SKEW_OP");
}

bool FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work(int operation_type) {
    return journal_record("FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work", std::to_string(operation_type)).as_bool();
}
