#pragma once
// The partial-reconfiguration POF id of the fitter. Recorded in the call journal.
class FITCC_PR_POF_UTILITY {
public:
    static void process_prpof_id();
};
