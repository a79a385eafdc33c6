#pragma once
// The design-rule checker of atom modifications that the fitter environment holds: its steps are
// recorded in the call journal.
class FITCC_TDC_UTILITY;

class FITCC_ATOM_MOD_DRC {
public:
    // Brings the checker up to date with the timing netlist of the utility.
    void refresh_if_necessary(FITCC_TDC_UTILITY* utility);
    // Builds the sets of atoms that later modifications must not touch.
    void build_dont_touch_verification_sets();
    // Checks after the fit that no modification touched those atoms.
    void verify_dont_touch();
    // Writes the cached modification records into the report table (null: the default one).
    void write_cached_atom_mod_info(void* table);
};
