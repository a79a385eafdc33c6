/*
 * Journals each checker step and answers whether an operation may modify an atom from a table
 * keyed by operation and atom id. set_operation_reasons fills that table and
 * atom_mod_allowed_for_operation reads it; the merge check does not consult it and takes its
 * answer from the journal.
 */
#include "fitter/fitcc/fitter_fitcc_atom_mod_drc.h"

#include "db/db_cdb_atom.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

namespace {

template <class NUMBER>
void append_number(std::string& text, NUMBER number) {
    // Sixteen characters hold any 32-bit number, at most 11 with a sign. to_chars writes no
    // terminator, so the pointer it returns marks where the text ends.
    char digits[16];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

}  // namespace

void FITCC_ATOM_MOD_DRC::indicate_that_atom_netlist_is_modified() {
    journal_record("FITCC_ATOM_MOD_DRC::indicate_that_atom_netlist_is_modified");
}

void FITCC_ATOM_MOD_DRC::refresh_if_necessary(FITCC_TDC_UTILITY* utility) {
    journal_record("FITCC_ATOM_MOD_DRC::refresh_if_necessary", utility ? "utility" : "null");
}

void FITCC_ATOM_MOD_DRC::build_dont_touch_verification_sets() {
    journal_record("FITCC_ATOM_MOD_DRC::build_dont_touch_verification_sets");
}

void FITCC_ATOM_MOD_DRC::write_cached_atom_mod_info(void* table) {
    journal_record("FITCC_ATOM_MOD_DRC::write_cached_atom_mod_info", table ? "table" : "null");
}

void FITCC_ATOM_MOD_DRC::verify_dont_touch() { journal_record("FITCC_ATOM_MOD_DRC::verify_dont_touch"); }

bool FITCC_ATOM_MOD_DRC::atom_mod_allowed_for_operation(uint32_t atom_id, int operation, const char* reason_text,
                                                        FITCC_ATOM_MOD_REASONS* reasons, std::vector<std::string>* messages, bool) {
    std::string arguments;
    append_number(arguments, atom_id);
    arguments += ' ';
    append_number(arguments, operation);
    arguments += ' ';
    arguments += reason_text ? reason_text : "null";
    journal_record("FITCC_ATOM_MOD_DRC::atom_mod_allowed_for_operation", std::move(arguments));
    // The key is the operation first, then the atom id, the reverse of the parameter order. An
    // atom without an entry yields an empty reason set, which clears the caller's set and makes
    // the answer true.
    const auto entry = m_table.find({operation, atom_id});
    const FITCC_ATOM_MOD_REASONS found = entry == m_table.end() ? FITCC_ATOM_MOD_REASONS() : entry->second.reasons;
    if (reasons) *reasons = found;
    if (messages && entry != m_table.end())
        messages->insert(messages->end(), entry->second.messages.begin(), entry->second.messages.end());
    return found.none();
}

void FITCC_ATOM_MOD_DRC::set_operation_reasons(int operation, uint32_t atom_id, FITCC_ATOM_MOD_REASONS reasons,
                                               std::vector<std::string> messages) {
    // Setting the same operation and atom again replaces the earlier reasons and messages instead
    // of merging them.
    m_table[{operation, atom_id}] = ENTRY{reasons, std::move(messages)};
}

bool FITCC_ATOM_MOD_DRC::atoms_are_compatible_for_merge(const std::vector<CDB_ATOM_NODE*>& atoms) {
    // Called for every pair a merge considers: the journal keeps where it counts these calls.
    static JOURNAL_OPERATION operation("FITCC_ATOM_MOD_DRC::atoms_are_compatible_for_merge");
    auto name_of = [](const CDB_ATOM_NODE* atom) { return atom ? std::string_view(atom->get_instance_name()) : std::string_view("null"); };
    // The names of a pair, the usual case, are gathered without an allocation.
    if (atoms.size() == 2) {
        const std::string_view pair[] = {name_of(atoms[0]), name_of(atoms[1])};
        return operation.record_words(pair).as_bool();
    }
    // This path takes lists of any size other than two, the empty list included; a null atom is
    // recorded as "null" here too.
    std::vector<std::string_view> names(atoms.size());
    std::transform(atoms.begin(), atoms.end(), names.begin(), name_of);
    return operation.record_words(names).as_bool();
}
