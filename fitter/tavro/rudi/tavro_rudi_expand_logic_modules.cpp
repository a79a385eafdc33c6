// Expansion around logic modules: the single connections that chain them, and every atom that
// shares an ALM with one.
#include "rudi/tavro_rudi_expand_passes.h"
#include "rudi/tavro_rudi_keep_lookups.h"

#include "db/db_cdb_atom.h"

#include <map>
#include <set>
#include <vector>

namespace {

// A logic module's chain runs from its output 0 into the next one's input 2.
constexpr DB_OUTPUT_PORT_TYPE CHAIN_OUTPUT = DB_OPORT_CARRY_OUT;
constexpr DB_INPUT_PORT_TYPE CHAIN_INPUT = DB_PORT_DATAB;

// Per logic-module ALM: the logic module, then the other atoms of that ALM in netlist order.
using ALM_MEMBERS = std::map<ALM_LOC, std::vector<CDB_ATOM_NODE*>>;

// Without a location function no atom has an ALM.
ALM_LOC alm_of(const RUDI_ALM_LOCATION& get_alm_location, const CDB_ATOM_NODE* atom) {
    return get_alm_location ? get_alm_location(atom) : ALM_LOC{};
}

bool alm_found(const ALM_LOC& alm_loc) { return std::get<ALM_LOC_FOUND>(alm_loc); }

// A logic module without an ALM is reported and ends the collection of logic modules; the map
// keeps those met before it.
ALM_MEMBERS atoms_in_logic_module_alms(CDB_ATOM_NETLIST* netlist, const RUDI_ALM_LOCATION& get_alm_location) {
    ALM_MEMBERS alms;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        if (!atom->is_logic_module()) continue;
        const ALM_LOC alm_loc = alm_of(get_alm_location, atom);
        if (!alm_found(alm_loc)) {
            RUDI_EXPANSION_REPORT(RUDI_TEXT::NO_ALM_LOCATION);
            break;
        }
        if (alms.count(alm_loc) != 0) RUDI_EXPANSION_ERROR(RUDI_TEXT::TWO_LOGIC_MODULES_IN_ALM);
        alms[alm_loc].push_back(atom);
    }
    if (alms.empty()) return alms;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        if (atom->is_logic_module()) continue;
        const ALM_LOC alm_loc = alm_of(get_alm_location, atom);
        if (!alm_found(alm_loc)) continue;
        if (const auto alm = alms.find(alm_loc); alm != alms.end()) alm->second.push_back(atom);
    }
    return alms;
}

}  // namespace

bool keep_single_fanout_chain(CDB_ATOM_NODE* atom, RUDI_NODE_SET& keep_set) {
    bool added = false;
    for (;;) {
        CDB_ATOM_OTERM* output = atom->get_output_term_by_type(CHAIN_OUTPUT);
        if (output == nullptr || !output->has_fanout_exactly(1, CDB_TRAVERSE_HIERARCHY)) return added;
        CDB_ATOM_NODE* next = (*output->begin_iterm_fanout(CDB_TRAVERSE_HIERARCHY))->get_my_node();
        if (!keep_set.insert(next)) return added;
        added = true;
        atom = next;
    }
}

bool keep_driver_chain(CDB_ATOM_NODE* atom, RUDI_NODE_SET& keep_set) {
    bool added = false;
    for (;;) {
        const CDB_ATOM_ITERM* input = atom->get_input_term_by_type(CHAIN_INPUT);
        CDB_ATOM_NODE* driver = input ? rudi_driver_of(input, CDB_TRAVERSE_HIERARCHY) : nullptr;
        if (driver == nullptr || !keep_set.insert(driver)) return added;
        added = true;
        atom = driver;
    }
}

bool expand_logic_module_chains(CDB_ATOM_NETLIST*, RUDI_NODE_SET& keep_set) {
    bool added = false;
    for (CDB_ATOM_NODE* module : rudi_atoms_by_id(keep_set, [](const CDB_ATOM_NODE* atom) { return atom->is_logic_module(); })) {
        const bool fanout_chain = keep_single_fanout_chain(module, keep_set);
        const bool driver_chain = keep_driver_chain(module, keep_set);
        added = added || fanout_chain || driver_chain;
    }
    return added;
}

bool expand_logic_module_alms(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set, const RUDI_ALM_LOCATION& get_alm_location) {
    const ALM_MEMBERS alms = atoms_in_logic_module_alms(netlist, get_alm_location);
    if (alms.empty()) return false;
    std::set<ALM_LOC> kept_alms;
    for (const CDB_ATOM_NODE* atom : keep_set.m_nodes) {
        const ALM_LOC alm_loc = alm_of(get_alm_location, atom);
        if (alm_found(alm_loc) && alms.count(alm_loc) != 0) kept_alms.insert(alm_loc);
    }
    std::vector<CDB_ATOM_NODE*> members, drivers;
    for (const ALM_LOC& alm_loc : kept_alms)
        for (CDB_ATOM_NODE* atom : alms.at(alm_loc)) {
            members.push_back(atom);
            if (!atom->is_ff()) continue;
            for (const CDB_ATOM_ITERM* iterm : atom->iterms())
                if (CDB_ATOM_NODE* driver = rudi_driver_of(iterm)) drivers.push_back(driver);
        }
    bool added = false;
    for (CDB_ATOM_NODE* atom : members) added = keep_set.insert(atom) || added;
    for (CDB_ATOM_NODE* atom : drivers) added = keep_set.insert(atom) || added;
    return added;
}
