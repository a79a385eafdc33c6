#pragma once
// The periphery placement flow that a family's fitter module derives its utility from. Its life
// is recorded in the call journal.
#include "stand_in/stand_in_lifetime.h"

class FITCC_PERIPHERY_FLOW {
public:
    virtual ~FITCC_PERIPHERY_FLOW() = default;
    // Writes the pending atom-modification report (recorded in the call journal).
    virtual void flush_atom_mod_report();

private:
    STAND_IN_LIFETIME m_lifetime{"FITCC_PERIPHERY_FLOW"};
};
