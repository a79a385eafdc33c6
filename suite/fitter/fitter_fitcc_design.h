#pragma once
// The fitter's view of the design. Its constraint steps are recorded in the call journal and
// answer from its script (success by default).
#include <cstdint>
#include <string>

class CDB_ATOM_NODE;

class FITCC_DESIGN {
public:
    bool clear_existing_location_constraints();
    bool load_atom_information_which_requires_basic_information_load();
    // Gives `to` the location constraints of `from` (recorded with both atom ids and the flags).
    bool copy_atom_location_constraints(const CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, bool first, bool second);
    // The cookie of the design's atom netlist: the journal's value for the call, 0 by default.
    uint64_t get_cookie();
    // The design's dump writers; each records its call with the file name.
    void dump_current_atom_netlist_to_atm_file(const std::string& path);
    void dump_locations_annotated_on_atoms(const std::string& file_name);
    // A hash of the current fitter environment's atom netlist (atoms, types and connections):
    // equal netlists give equal cookies. 0 without an environment or netlist.
    uint64_t get_cookie() const;
};
