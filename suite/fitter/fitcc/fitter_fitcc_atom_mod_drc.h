#pragma once
// The design-rule checker of atom modifications that the fitter environment holds. Its steps are
// recorded in the call journal. Whether an operation may modify an atom answers from a table
// that tests fill: (operation, atom id) -> the reasons against it and their messages; an atom
// without an entry may be modified.
#include <bitset>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CDB_ATOM_NODE;
class FITCC_TDC_UTILITY;

using FITCC_ATOM_MOD_REASONS = std::bitset<64>;

class FITCC_ATOM_MOD_DRC {
public:
    // Records that the atom netlist changed, so that the next refresh is not skipped.
    void indicate_that_atom_netlist_is_modified();
    // Brings the checker up to date with the timing netlist of the utility.
    void refresh_if_necessary(FITCC_TDC_UTILITY* utility);
    // Builds the sets of atoms that later modifications must not touch.
    void build_dont_touch_verification_sets();
    // Checks after the fit that no modification touched those atoms.
    void verify_dont_touch();
    // Writes the cached modification records into the report table (null: the default one).
    void write_cached_atom_mod_info(void* table);

    // True when no reason forbids the operation on the atom. The reason set given is assigned
    // (never added to) on every call and the messages are appended; both may be null. Recorded
    // with the atom id, the operation and the reason text.
    bool atom_mod_allowed_for_operation(uint32_t atom_id, int operation, const char* reason_text,
                                        FITCC_ATOM_MOD_REASONS* reasons, std::vector<std::string>* messages, bool);
    void set_operation_reasons(int operation, uint32_t atom_id, FITCC_ATOM_MOD_REASONS reasons,
                               std::vector<std::string> messages = {});
    // Whether the atoms may share one block; recorded with their names, true unless scripted.
    bool atoms_are_compatible_for_merge(const std::vector<CDB_ATOM_NODE*>& atoms);

private:
    struct ENTRY {
        FITCC_ATOM_MOD_REASONS reasons;
        std::vector<std::string> messages;
    };
    std::map<std::pair<int, uint32_t>, ENTRY> m_table;
};
