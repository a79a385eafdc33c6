/*
 * Checks a netlist for undriven required inputs, oversized logic cells, blackboxes that disagree
 * with their child netlist, and locations used twice. One checker object lives for the whole run,
 * because the location test compares atoms across netlists. It gathers violations as text, and the
 * entry function then posts them up to a limit. Stopping at the first violation is enforced in the
 * atom loop and again when a violation is added.
 */
#include "db/db_cut_legality.h"

#include "ccl/ccl_msg.h"

#include <map>
#include <string>
#include <vector>

namespace {

constexpr size_t ALE_SIZE = 6;

// The input terminals of the atom that must be driven.
std::vector<const CDB_ATOM_ITERM*> required_inputs(const CDB_ATOM_NODE& atom) {
    const auto by_type = [&](std::initializer_list<DB_INPUT_PORT_TYPE> ports) {
        std::vector<const CDB_ATOM_ITERM*> iterms;
        // A port the atom has no terminal for is left out, so only an existing but undriven
        // terminal is reported.
        for (DB_INPUT_PORT_TYPE port : ports)
            if (const CDB_ATOM_ITERM* iterm = atom.get_input_term_by_type(port)) iterms.push_back(iterm);
        return iterms;
    };
    if (atom.is_ff()) return by_type({DB_PORT_D, DB_PORT_CLK});
    if (atom.is_ram() || atom.is_lutram()) return by_type({DB_PORT_CLK});
    if (atom.is_pll()) return by_type({DB_PORT_PLL_REFCLK});
    // An output port must be driven only inside a blackbox's netlist; at the top level it may stay
    // open.
    const bool child_output_port = atom.is_port_out() && atom.get_parent_netlist() && atom.get_parent_netlist()->get_parent_blackbox();
    if (atom.is_io_obuf() || child_output_port) return {atom.get_single_iterm()};
    return {};
}

size_t count_terms(const CDB_ATOM_NODE& atom, bool inputs) {
    size_t count = 0;
    if (inputs) {
        // Slots can be null, so the terminals are counted one by one instead of taking the slot
        // count.
        for (const CDB_ATOM_ITERM* iterm : atom.iterm_slots()) count += iterm != nullptr;
    } else {
        for (const CDB_ATOM_OTERM* oterm : atom.oterm_slots()) count += oterm != nullptr;
    }
    return count;
}

class LEGALITY_CHECK {
public:
    explicit LEGALITY_CHECK(bool stop_at_first) : m_stop_at_first(stop_at_first) {}
    bool done() const { return m_stop_at_first && !m_violations.empty(); }
    const std::vector<std::string>& violations() const { return m_violations; }

    void check(const CDB_ATOM_NODE& atom) {
        const std::string name = atom.get_string_hpath();
        // The null test is needed because the single-terminal case above adds its result
        // unchecked.
        for (const CDB_ATOM_ITERM* iterm : required_inputs(atom))
            if (iterm && !iterm->get_source(CDB_TRAVERSE_HIERARCHY))
                violate("input " + std::to_string(iterm->get_port_type()) + " of " + name + " has no source");
        if (atom.is_blackbox()) check_link(static_cast<const CDB_ATOM_BLACKBOX&>(atom), name);
        if (atom.is_lcell()) {
            size_t used = 0;
            for (const CDB_ATOM_ITERM* iterm : atom.iterm_slots()) used += iterm && iterm->is_connected();
            // Only connected inputs count: six pass, seven are a violation.
            if (used > ALE_SIZE) violate(name + " uses " + std::to_string(used) + " inputs, more than " + std::to_string(ALE_SIZE));
        }
        if (const int location = atom.get_location_index(); location != -1) {
            // The first atom at a location stays in the map. If A, B and C share location 7, B and
            // C are each reported against A, which makes two violations.
            const auto [it, first] = m_sites.emplace(location, name);
            if (!first) violate(name + " and " + it->second + " share location " + std::to_string(location));
        }
    }

private:
    void check_link(const CDB_ATOM_BLACKBOX& box, const std::string& name) {
        const CDB_ATOM_NETLIST* child = box.get_child_netlist();
        if (!child) return;
        // With a wrong owner the port counts are not compared, so a blackbox yields at most one
        // link violation.
        if (child->get_parent_blackbox() != &box) violate("blackbox " + name + " links a netlist that belongs to another blackbox");
        else if (count_terms(box, true) != child->num_input_ports() || count_terms(box, false) != child->num_output_ports())
            violate("blackbox " + name + " does not match the ports of its netlist");
    }
    void violate(std::string text) {
        // One atom can break several rules before the loop tests done(), so the cap is applied
        // here too.
        if (!done()) m_violations.push_back(std::move(text));
    }

    bool m_stop_at_first;
    std::vector<std::string> m_violations;
    std::map<int, std::string> m_sites;
};

void post_error(const std::string& text) {
    auto* message = new MSG_E(nullptr);
    message->set_text(text);
    msg_post_and_delete(message, msg_get_default_report());
}

}  // namespace

bool cut_legality_check_atom_netlist(int, int detail_message_limit, CDB_ATOM_NETLIST* netlist, bool* violated,
                                     bool stop_at_first, bool quiet, const std::set<const CDB_ATOM_NETLIST*>& netlists_to_skip) {
    LEGALITY_CHECK check(stop_at_first);
    if (netlist) {
        for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_WITH_BOXES)) {
            // The test looks at the atom's own netlist, so skipping a netlist does not skip those
            // nested in it. Skipped atoms claim no location either.
            if (netlists_to_skip.count(atom->get_parent_netlist())) continue;
            check.check(*atom);
            if (check.done()) break;
        }
    }
    const std::vector<std::string>& violations = check.violations();
    if (!quiet && !violations.empty()) {
        // A negative limit posts every violation. With three violations and a limit of 2, two
        // details and a total of 3 are posted; a limit of 0 leaves just the total.
        const size_t details = detail_message_limit < 0 ? violations.size() : std::min(violations.size(), size_t(detail_message_limit));
        for (size_t i = 0; i < details; ++i) post_error("Netlist legality: " + violations[i]);
        post_error("Netlist legality check found " + std::to_string(violations.size()) + " violation(s)");
    }
    // The flag is the opposite of the return value. Neither depends on quiet, and a null netlist
    // counts as legal.
    if (violated) *violated = !violations.empty();
    return violations.empty();
}

int cut_get_drc_detail_message_limit_from_global_namespace(const HDB_NAMESPACE*) { return 100; }
