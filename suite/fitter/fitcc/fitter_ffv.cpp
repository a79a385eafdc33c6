#include "fitter/fitcc/fitter_ffv.h"

#include "stand_in/stand_in_journal.h"

namespace FITTER::FFV {

FITTER_SUBSTAGE_VERIFIER::FITTER_SUBSTAGE_VERIFIER(std::string sub_stage, std::string stage, int compilation_stage)
    : m_description(sub_stage + ", " + stage + ", " + std::to_string(compilation_stage)) {
    journal_record("FITTER_SUBSTAGE_VERIFIER::open", m_description);
}

// A verifier may close while an error unwinds the stack, so a scripted throw at close is dropped.
FITTER_SUBSTAGE_VERIFIER::~FITTER_SUBSTAGE_VERIFIER() {
    try {
        journal_record("FITTER_SUBSTAGE_VERIFIER::close", m_description);
    } catch (const JOURNAL_SCRIPTED_ERROR&) {
    }
}

}  // namespace FITTER::FFV
