#pragma once
// The periphery placement flow that a family's fitter module derives its utility from.
class FITCC_PERIPHERY_FLOW {
public:
    virtual ~FITCC_PERIPHERY_FLOW() = default;
    // Writes the pending atom-modification report (recorded in the call journal).
    virtual void flush_atom_mod_report();
};
