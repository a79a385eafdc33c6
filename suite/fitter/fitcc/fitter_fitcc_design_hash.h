#pragma once
// The design hash written with a finished fit. Recorded in the call journal.
class FITCC_DESIGN_HASH_UTILITY {
public:
    static void apply_design_hash();
};
