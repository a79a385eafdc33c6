/*
 * Brackets a sub-stage in the journal: entries made during the object's life fall between its open
 * and close records.
 */
#include "fitter/fitter_ffv.h"

#include "stand_in/stand_in_journal.h"

#include <string>

namespace FITTER::FFV {
FITTER_SUBSTAGE_VERIFIER::FITTER_SUBSTAGE_VERIFIER(const char* name, const char* stage_name, int compilation_stage) {
    journal_record("FITTER_SUBSTAGE_VERIFIER::open",
                   std::string(name) + ", " + stage_name + ", " + std::to_string(compilation_stage));
}
FITTER_SUBSTAGE_VERIFIER::~FITTER_SUBSTAGE_VERIFIER() { journal_record("FITTER_SUBSTAGE_VERIFIER::close"); }
}  // namespace FITTER::FFV
