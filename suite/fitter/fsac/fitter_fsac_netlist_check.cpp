/*
 * Checks an atom netlist in two stages: the problem functions only collect findings, and
 * fsac_report_netlist_problems posts them and turns an empty list into success.
 * FSAC_NETLIST_CHECK_OP joins the general check with the journal's answer; the LUTRAM check is a
 * separate function that yields the same kind of list. The findings point at atoms, so the netlist
 * must outlive them until they are reported.
 */
#include "fitter/fsac/fitter_fsac_netlist_check.h"

#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom.h"
#include "db/db_port_type_symbols.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"

#include <fmt/format.h>


namespace {

constexpr size_t NAMED_PROBLEMS = 20;

void add_problem(std::vector<FSAC_NETLIST_PROBLEM>& problems, const CDB_ATOM_NODE* atom, std::string what) {
    problems.push_back({atom, std::move(what)});
}

// The port's name where it has one, else its number.
std::string port_name(DB_INPUT_PORT_TYPE port) {
    const std::string name = db_input_port_wysiwyg_name(port);
    return name.empty() ? std::to_string(static_cast<int>(port)) : name;
}

std::string input_name(const CDB_ATOM_ITERM* iterm) {
    return fmt::format("input {}[{}]", port_name(iterm->get_port_type()), iterm->get_index());
}

}  // namespace

std::vector<FSAC_NETLIST_PROBLEM> fsac_netlist_problems(CDB_ATOM_NETLIST& netlist) {
    std::vector<FSAC_NETLIST_PROBLEM> problems;
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!cdb_is_known_atom_type(atom->get_atom_type())) {
            add_problem(problems, atom, fmt::format("atom kind {} is not legal", static_cast<int>(atom->get_atom_type())));
            // An atom of unknown kind is reported once and its inputs are not examined.
            continue;
        }
        for (const CDB_ATOM_ITERM* iterm : atom->iterms()) {
            // No source within this netlist means the input is simply unconnected, which is
            // allowed. A source here but none across the hierarchy means the connection ends at an
            // open boundary.
            if (!iterm->get_source(CDB_TRAVERSE_THIS_NETLIST)) continue;
            if (!iterm->get_source(CDB_TRAVERSE_HIERARCHY))
                add_problem(problems, atom, input_name(iterm) + " is not driven");
        }
    }
    return problems;
}

std::vector<FSAC_NETLIST_PROBLEM> fsac_lutram_problems(CDB_ATOM_NETLIST& netlist) {
    static constexpr DB_INPUT_PORT_TYPE WRITE_PORT[] = {DB_PORT_RAM_DATA_IN, DB_PORT_RAM_ADDRESS, DB_PORT_WE, DB_PORT_CLK};
    std::vector<FSAC_NETLIST_PROBLEM> problems;
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (atom->get_atom_type() != CDB_ATOM_TYPE_LUTRAM) continue;
        for (DB_INPUT_PORT_TYPE port : WRITE_PORT) {
            const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port);
            // A missing terminal counts as undriven too. Each port is tested on its own, so one
            // LUTRAM can add up to four problems.
            if (!iterm || !iterm->get_source(CDB_TRAVERSE_HIERARCHY))
                add_problem(problems, atom, fmt::format("LUTRAM input {} is not driven", port_name(port)));
        }
    }
    return problems;
}

bool fsac_report_netlist_problems(const std::vector<FSAC_NETLIST_PROBLEM>& problems) {
    for (size_t i = 0; i < problems.size() && i < NAMED_PROBLEMS; ++i)
        msg_post_text(MSG_SEVERITY::ERROR, fmt::format("Netlist check: {}: {}", problems[i].atom->get_string_hpath(), problems[i].what));
    // With 23 problems, 20 are named and this line reports 3 more; with exactly 20 it stays
    // silent.
    if (problems.size() > NAMED_PROBLEMS)
        msg_post_text(MSG_SEVERITY::ERROR, fmt::format("Netlist check: {} more problem(s)", problems.size() - NAMED_PROBLEMS));
    return problems.empty();
}

bool FSAC_NETLIST_CHECK_OP::netlist_is_ok() {
    CDB_ATOM_NETLIST* netlist = m_env ? m_env->get_atom_netlist() : nullptr;
    const bool ok = !netlist || fsac_report_netlist_problems(fsac_netlist_problems(*netlist));
    // The journal call stands left of && so that it is recorded even when the check has failed.
    // Either side can fail the result.
    return journal_record("FSAC_NETLIST_CHECK_OP::netlist_is_ok").as_bool() && ok;
}
