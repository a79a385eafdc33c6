#pragma once
// A sub-stage verifier: open while it lives. Its opening (name, stage name, compilation stage)
// and closing are recorded in the call journal.
namespace FITTER::FFV {
class FITTER_SUBSTAGE_VERIFIER {
public:
    FITTER_SUBSTAGE_VERIFIER(const char* name, const char* stage_name, int compilation_stage);
    ~FITTER_SUBSTAGE_VERIFIER();
    FITTER_SUBSTAGE_VERIFIER(const FITTER_SUBSTAGE_VERIFIER&) = delete;
    FITTER_SUBSTAGE_VERIFIER& operator=(const FITTER_SUBSTAGE_VERIFIER&) = delete;
};
}  // namespace FITTER::FFV
