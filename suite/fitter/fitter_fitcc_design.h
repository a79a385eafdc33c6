#pragma once
// The fitter's view of the design. Its constraint steps are recorded in the call journal and
// answer from its script (success by default).
class CDB_ATOM_NODE;

class FITCC_DESIGN {
public:
    bool clear_existing_location_constraints();
    bool load_atom_information_which_requires_basic_information_load();
    // Gives `to` the location constraints of `from` (recorded with both atom ids and the flags).
    bool copy_atom_location_constraints(const CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, bool first, bool second);
};
