// The terminal texts and goal names of TAVRO_IR_UTILS.
#include "hold_repair/tavro_ir_utils.h"

#include "db/db_cdb_atom.h"

#include <iterator>
#include <string>

namespace {

// "<atom path>:<port>[<index>]", "(deleted atom)" in place of the path of an atom outside any
// netlist.
template <class TERM>
std::string terminal_name(const TERM* term) {
    if (term == nullptr) return "(null)";
    const CDB_ATOM_NODE* atom = term->get_my_node();
    // The path is asked for only when the atom still has a parent netlist; a deleted atom gets the
    // fixed text but keeps its port name and index.
    std::string name = atom->get_parent_netlist() ? atom->get_string_hpath() : "(deleted atom)";
    name += ':';
    name += term->get_wysiwyg_port_name();
    name += '[' + std::to_string(term->get_index()) + ']';
    return name;
}

// The name with the atom id added, which tells deleted atoms apart: two of them may both read
// "(deleted atom):d[0]" but end in "(atom 41)" and "(atom 42)".
template <class TERM>
std::string terminal_text(const TERM* term) {
    // Tested here as well as in terminal_name, because the atom id is read from the terminal
    // below.
    if (term == nullptr) return "(null)";
    return terminal_name(term) + " (atom " + std::to_string(term->get_my_node()->get_id()) + ")";
}

}  // namespace

std::string TAVRO_IR_UTILS::iterm_name(const CDB_ATOM_ITERM* iterm) { return terminal_name(iterm); }

std::string TAVRO_IR_UTILS::oterm_name(const CDB_ATOM_OTERM* oterm) { return terminal_name(oterm); }

std::string TAVRO_IR_UTILS::iterm_to_string(const CDB_ATOM_ITERM* iterm) { return terminal_text(iterm); }

std::string TAVRO_IR_UTILS::oterm_to_string(const CDB_ATOM_OTERM* oterm) { return terminal_text(oterm); }

const char* TAVRO_IR_UTILS::arc_goal_name(ARC_GOAL goal) {
    static constexpr const char* NAMES[] = {"INVALID", "FIX_HOLD", "FIX_SETUP", "RELAX_HOLD",
                                            "MAINTAIN", "FALLBACK", "IGNORE"};
    const size_t index = static_cast<size_t>(goal);
    // NAMES must follow the order of ARC_GOAL. IGNORE, 6, is the last valid index; a value of 7 or
    // more, possible through a cast, gives "<unknown>".
    return index < std::size(NAMES) ? NAMES[index] : "<unknown>";
}
