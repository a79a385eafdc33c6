#pragma once
// The fitter's view of the design: the atoms' location constraints (one per atom) that the placer
// honours. Its constraint steps are recorded in the call journal and answer from its script
// (success by default).
#include "fitter/fitcc/fitter_fitcc_post_fit_checks.h"
#include "fitter/fmain/fitter_fmain_location_constraint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class HDB_INSTANCE_NAME;

class FITCC_DESIGN {
public:
    bool clear_existing_location_constraints();
    bool load_basic_atom_information();
    // Writes the post-fit status bits of the atoms to the design.
    void set_post_fit_atom_bit_info();
    bool load_atom_information_which_requires_basic_information_load();
    // Gives `to` the location constraint of `from` (recorded with both atom ids and the flags); a
    // scripted failure copies nothing, and `to` keeps its own constraint when `from` has none.
    bool copy_atom_location_constraints(const CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, bool first, bool second);
    // Real edits of the atom netlist. Breaking disconnects the input terminal when the output
    // terminal drives it, directly or across blackbox boundaries (the terminal is then cut from
    // the boundary terminal that feeds it); false, and nothing changes, otherwise. Inserting
    // connects the input terminal at the end of the output terminal's fanout: in the same netlist
    // directly, inside a blackbox through the child netlist's input port that the output terminal
    // already feeds; false, and nothing changes, when neither applies.
    bool break_connection_between_iterm_and_oterm(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm);
    bool insert_fanout(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm);
    // Makes the design aware of an atom that a pass created or changed (recorded with its id and
    // the two flags).
    void insert_atom(CDB_ATOM_NODE* atom, bool first, bool second);
    // Takes the atom out of its netlist (every terminal disconnected) without freeing it: the
    // design keeps it until the run ends. Recorded with its id and the two flags.
    void delete_atom_no_free(CDB_ATOM_NODE* atom, bool first, bool second);
    // A name made by the tools beside base ("<base>~<suffix>", with "~1", "~2", ... appended
    // while the name is taken when unique is set), flagged as synthesized; null for a null base.
    HDB_INSTANCE_NAME* create_unique_synthesized_name(HDB_INSTANCE_NAME* base, const char* suffix, bool unique);
    // Refreshes what the design holds about the atoms a depopulation changed (recorded).
    void update_atom_info_for_high_fanout_depop();
    // Forgets which atoms count as new to the design (recorded).
    void reset_new_atom_list();
    // Refreshes what the design holds about the atoms an early retiming created (recorded with
    // their ids and the flag).
    void update_atom_info_for_early_retime(const std::vector<CDB_ATOM_NODE*>& atoms, bool flag);
    // The location constraint of an atom (none when it has none). Adding one replaces the atom's
    // earlier constraint; the call is also recorded in the call journal.
    FMAIN_LOCATION_CONSTRAINT get_atom_location_constraint(uint32_t atom_id) const;
    // The constraint the fitter holds for the atom before or after placement: the stand-in keeps
    // no separate post-fit constraints, so this is the atom's location constraint.
    FMAIN_LOCATION_CONSTRAINT get_pre_or_post_fit_location_constraint(uint32_t atom_id) const {
        return get_atom_location_constraint(atom_id);
    }
    void add_atom_location_constraint(uint32_t atom_id, const FMAIN_LOCATION_CONSTRAINT& constraint,
                                      FMAIN_CONSTRAINT_SOURCE source);
    // The design's dump writers; each records its call with the file name. The atom netlist file
    // is the environment's netlist exported as by CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT (every
    // atom, blackbox contents included) in compact JSON text, written whole or not at all (a
    // warning names a file that cannot be written).
    void dump_current_atom_netlist_to_atm_file(const std::string& path);
    void dump_locations_annotated_on_atoms(const std::string& file_name);
    void dump_user_location_constraints(const std::string& file_name);
    // Drops the soft-locked constraints (keeping those of user source when asked); recorded.
    void destroy_all_softlocked_constraints(bool keep_user_constraints);
    // Constraint bookkeeping before the placer runs.
    void write_user_location_constraints_to_db();
    // A hash of the current fitter environment's atom netlist (atoms, types and connections):
    // equal netlists give equal cookies. 0 without an environment or netlist.
    uint64_t get_cookie() const;
    FITCC_IGNORED_ASSIGNMENTS_REPORT* get_ignored_assignments_report() { return &m_ignored_assignments; }
    // The largest atom id of the current environment's netlist, child netlists included; 0
    // without atoms. The flag selects nothing in this suite.
    uint32_t get_max_atom_id(bool) const;
    // The atom of that id in the netlist or its child netlists; null when none.
    CDB_ATOM_NODE* get_cdb_atom_node(uint32_t atom_id) const;

private:
    FITCC_IGNORED_ASSIGNMENTS_REPORT m_ignored_assignments;
    std::unordered_map<uint32_t, FMAIN_LOCATION_CONSTRAINT> m_location_constraints;
    std::vector<std::shared_ptr<CDB_ATOM_NODE>> m_removed_atoms;
};
