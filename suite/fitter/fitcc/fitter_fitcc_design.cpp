/*
 * Records design operations in the call journal and carries out those that touch constraints, the
 * netlist or files. Location constraints are kept per atom id in `m_location_constraints`, which
 * loading, copying, adding and destroying change and `get_atom_location_constraint` reads. The
 * journal's answer also steers control: when it is false, loading and copying leave the
 * constraints as they are. Removed atoms move from their netlist into `m_removed_atoms`.
 */
#include "fitter/fitcc/fitter_fitcc_design.h"

#include "ccl/ccl_fio.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_node.h"
#include "db/db_cut_atom_dumper.h"
#include "db/db_json_text.h"
#include "db/db_hdb_namespace.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"

#include <string>
#include <unordered_set>

namespace {
// Lets the journal text be built for a null atom without reading through the pointer.
std::string atom_id_text(const CDB_ATOM_NODE* atom) { return atom ? std::to_string(atom->get_id()) : "null"; }
}  // namespace

bool FITCC_DESIGN::clear_existing_location_constraints() {
    return journal_record("FITCC_DESIGN::clear_existing_location_constraints").as_bool();
}

bool FITCC_DESIGN::load_basic_atom_information() {
    return journal_record("FITCC_DESIGN::load_basic_atom_information").as_bool();
}

void FITCC_DESIGN::set_post_fit_atom_bit_info() { journal_record("FITCC_DESIGN::set_post_fit_atom_bit_info"); }

// The user's locked locations: the LOCATION assignment of each atom's instance in the design's
// namespace becomes the atom's location constraint, of the user's assignments' source, whose
// location is also the locked location that the periphery flow reads.
bool FITCC_DESIGN::load_atom_information_which_requires_basic_information_load() {
    if (!journal_record("FITCC_DESIGN::load_atom_information_which_requires_basic_information_load").as_bool())
        return false;
    const FITCC_ENV* env = FITCC_ENV::get_env();
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    // Having no environment, netlist or design means there is nothing to load, which counts as
    // success.
    if (!env || !env->get_atom_netlist() || !design) return true;
    for (const CDB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY)) {
        const std::optional<ACF_LOCATION_VALUE> site =
            hdb_assigned_location(design->get_namespace(), atom->get_string_hpath());
        // An atom without an assignment keeps the constraint it already had, if there is one.
        if (!site) continue;
        const FMAIN_LOCKED_CONSTRAINT location = FMAIN_LOCKED_CONSTRAINT::at(site->x, site->y, site->sub_location);
        FMAIN_LOCATION_CONSTRAINT constraint(location, FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT);
        // The same location is entered a second time under the locked source, so readers of either
        // source find it.
        constraint.add_locked_constraint(FMAIN_CONSTRAINT_SOURCE_LOCKED, location);
        // Replaces an earlier entry for the atom, so loading twice does not pile up constraints.
        m_location_constraints[atom->get_id()] = constraint;
    }
    return true;
}

void FITCC_DESIGN::insert_atom(CDB_ATOM_NODE* atom, bool first, bool second) {
    journal_record("FITCC_DESIGN::insert_atom", atom_id_text(atom) + ", " + (first ? "true" : "false") + ", " +
                                                     (second ? "true" : "false"));
}

void FITCC_DESIGN::delete_atom_no_free(CDB_ATOM_NODE* atom, bool first, bool second) {
    journal_record("FITCC_DESIGN::delete_atom_no_free", atom_id_text(atom) + ", " + (first ? "true" : "false") + ", " +
                                                            (second ? "true" : "false"));
    // A null atom, or one that belongs to no netlist, is recorded but otherwise ignored.
    if (!atom || !atom->get_parent_netlist()) return;
    // What the netlist releases is kept here instead of being dropped, in line with the method's
    // promise not to free the atom.
    m_removed_atoms.emplace_back(atom->get_parent_netlist()->release_node(atom));
}

void FITCC_DESIGN::update_atom_info_for_high_fanout_depop() {
    journal_record("FITCC_DESIGN::update_atom_info_for_high_fanout_depop");
}

void FITCC_DESIGN::reset_new_atom_list() { journal_record("FITCC_DESIGN::reset_new_atom_list"); }

// Atoms 4 and 7 with a true flag are recorded as "4 7 true", an empty list as "true" alone.
void FITCC_DESIGN::update_atom_info_for_early_retime(const std::vector<CDB_ATOM_NODE*>& atoms, bool flag) {
    std::string ids;
    for (const CDB_ATOM_NODE* atom : atoms) ids += atom_id_text(atom) + " ";
    journal_record("FITCC_DESIGN::update_atom_info_for_early_retime", ids + (flag ? "true" : "false"));
}

bool FITCC_DESIGN::copy_atom_location_constraints(const CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, bool first,
                                                  bool second) {
    const bool copied = journal_record("FITCC_DESIGN::copy_atom_location_constraints",
                                       atom_id_text(from) + ", " + atom_id_text(to) + ", " + (first ? "true" : "false") +
                                           ", " + (second ? "true" : "false"))
                            .as_bool();
    // A null atom on either side skips the copy but still returns the journal's answer.
    if (!copied || !from || !to) return copied;
    // A source atom without a constraint leaves the target's own entry untouched, and the result
    // is still true. Otherwise the target's entry is replaced as a whole, not merged.
    if (const auto found = m_location_constraints.find(from->get_id()); found != m_location_constraints.end())
        m_location_constraints[to->get_id()] = found->second;
    return true;
}

// The call is recorded before the netlist is looked up, so it appears in the journal even when no
// file is written.
void FITCC_DESIGN::dump_current_atom_netlist_to_atm_file(const std::string& path) {
    journal_record("FITCC_DESIGN::dump_current_atom_netlist_to_atm_file", path);
    const FITCC_ENV* env = FITCC_ENV::get_env();
    CDB_ATOM_NETLIST* netlist = env ? env->get_atom_netlist() : nullptr;
    if (!netlist) return;
    std::unordered_set<int> atom_ids;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) atom_ids.insert(static_cast<int>(atom->get_id()));
    // Both id sets name every atom the hierarchy traversal yields, so the export is given the full
    // netlist rather than a selection.
    const json::Object document =
        CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(atom_ids, atom_ids, netlist, CDB_TRAVERSE_THIS_NETLIST);
    // An empty error text means success. A failed write only posts a warning; the caller gets no
    // sign of it.
    if (const std::string error = fio_write_whole_file(path, [&](std::ostream& out) { db_write_json_text(document, out); });
        !error.empty())
        msg_post_text(MSG_SEVERITY::WARNING, "Cannot write file " + path + ": " + error);
}

void FITCC_DESIGN::dump_locations_annotated_on_atoms(const std::string& file_name) {
    journal_record("FITCC_DESIGN::dump_locations_annotated_on_atoms", file_name);
}

// An unknown atom gives a default constraint and adds no entry. The result is a copy, so changing
// it does not affect the stored one.
FMAIN_LOCATION_CONSTRAINT FITCC_DESIGN::get_atom_location_constraint(uint32_t atom_id) const {
    const auto found = m_location_constraints.find(atom_id);
    return found == m_location_constraints.end() ? FMAIN_LOCATION_CONSTRAINT() : found->second;
}

// Overwrites the atom's previous constraint. `source` goes only into the journal text, as a
// number; the stored constraint keeps the source it carries. For atom 12 and a box from (3, 4) to
// (5, 6) the text starts with "12, (3, 4, 5, 6), ".
void FITCC_DESIGN::add_atom_location_constraint(uint32_t atom_id, const FMAIN_LOCATION_CONSTRAINT& constraint,
                                                FMAIN_CONSTRAINT_SOURCE source) {
    const FMAIN_LOCKED_CONSTRAINT& box = constraint.get_locked();
    journal_record("FITCC_DESIGN::add_atom_location_constraint",
                   std::to_string(atom_id) + ", (" + std::to_string(box.x0) + ", " + std::to_string(box.y0) + ", " +
                       std::to_string(box.x1) + ", " + std::to_string(box.y1) + "), " + std::to_string(source));
    m_location_constraints[atom_id] = constraint;
}

void FITCC_DESIGN::dump_user_location_constraints(const std::string& file_name) {
    journal_record("FITCC_DESIGN::dump_user_location_constraints", file_name);
}

void FITCC_DESIGN::destroy_all_softlocked_constraints(bool keep_user_constraints) {
    journal_record("FITCC_DESIGN::destroy_all_softlocked_constraints", keep_user_constraints ? "true" : "false");
    // Constraints that are not softlocked stay in either case. The flag spares only softlocked
    // ones whose source is `FMAIN_CONSTRAINT_SOURCE_USER`; those with another source go even when
    // it is true.
    std::erase_if(m_location_constraints, [&](const auto& entry) {
        const FMAIN_LOCATION_CONSTRAINT& constraint = entry.second;
        return constraint.is_softlocked() &&
               !(keep_user_constraints && constraint.get_source() == FMAIN_CONSTRAINT_SOURCE_USER);
    });
}

void FITCC_DESIGN::write_user_location_constraints_to_db() {
    journal_record("FITCC_DESIGN::write_user_location_constraints_to_db");
}


// Works without the journal and without the design's own state: the name comes straight from
// `HDB_INSTANCE_NAME`, with `unique` passed through.
HDB_INSTANCE_NAME* FITCC_DESIGN::create_unique_synthesized_name(HDB_INSTANCE_NAME* base, const char* suffix, bool unique) {
    return HDB_INSTANCE_NAME::create_synthesized_name(base, suffix, false, unique);
}
