#pragma once
// The fitter sub-stage verifier: opened around a sub-stage of a fitter stage and closed when it
// goes out of scope. Both ends are recorded in the call journal.
#include <string>

namespace FITTER::FFV {

class FITTER_SUBSTAGE_VERIFIER {
public:
    FITTER_SUBSTAGE_VERIFIER(std::string sub_stage, std::string stage, int compilation_stage);
    ~FITTER_SUBSTAGE_VERIFIER();
    FITTER_SUBSTAGE_VERIFIER(const FITTER_SUBSTAGE_VERIFIER&) = delete;
    FITTER_SUBSTAGE_VERIFIER& operator=(const FITTER_SUBSTAGE_VERIFIER&) = delete;

private:
    std::string m_description;
};

}  // namespace FITTER::FFV
