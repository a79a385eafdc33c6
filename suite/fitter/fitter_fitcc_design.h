#pragma once
// The fitter's view of the design. Its constraint steps are recorded in the call journal and
// answer from its script (success by default).
class FITCC_DESIGN {
public:
    bool clear_existing_location_constraints();
    bool load_atom_information_which_requires_basic_information_load();
};
