/*
 * Decides whether a set of atoms fits one LAB by counting what they need. Each apply joins the
 * committed atoms with the new ones, builds the demand of the whole set from scratch and compares
 * it with the LAB's limits. Nothing is kept incrementally, so the atom list is the only state that
 * later answers rest on, beside the reasons of the last attempt.
 */
#include "legality/legality_lab.h"

#include "db/db_cdb_atom.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr_layout.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <set>

namespace {

// Both quotients round up and the larger one rules, since an ALE offers its LUTs and registers
// together: 3 LUTs and 9 registers give max(2, 3) = 3 ALEs.
int ales_for(int luts, int registers) {
    return std::max((luts + LBLK_LAB::LUTS_PER_ALE - 1) / LBLK_LAB::LUTS_PER_ALE,
                    (registers + LBLK_LAB::REGISTERS_PER_ALE - 1) / LBLK_LAB::REGISTERS_PER_ALE);
}

// What a set of atoms asks of a LAB.
struct LAB_DEMAND {
    int luts = 0;
    int registers = 0;
    bool foreign = false;  // an atom that sits in a block of its own, never in a LAB
    // Sets of nets, so a net that feeds many atoms takes one line.
    std::set<const CDB_ATOM_OTERM*> inputs, clocks, clears;

    explicit LAB_DEMAND(const std::vector<const CDB_ATOM_NODE*>& atoms) {
        // Must hold the full set before the loop starts: a net driven by a later atom of the list
        // is internal too and takes no input line.
        const std::set<const CDB_ATOM_NODE*> inside(atoms.begin(), atoms.end());
        for (const CDB_ATOM_NODE* atom : atoms) {
            luts += atom->is_lcell();
            registers += atom->is_ff();
            foreign |= atom->is_ram() || atom->is_mac() || atom->is_dsp_block() || atom->is_peripheral() ||
                       atom->is_periphery_block();
            for (const CDB_ATOM_ITERM* iterm : atom->iterms()) {
                const CDB_ATOM_OTERM* net = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
                if (net == nullptr) continue;
                // Clock and clear nets count even when their driver is inside the set; only the
                // remaining inputs are tested for an outside source.
                if (iterm->get_port_type() == DB_PORT_CLK) clocks.insert(net);
                else if (iterm->get_port_type() == DB_PORT_ACLR) clears.insert(net);
                else if (!inside.count(net->get_my_node())) inputs.insert(net);
            }
        }
    }
};

}  // namespace

bool LBLK_LAB::is_supported() { return DMGR_UTILITY::get_current_device() != nullptr; }

void LBLK_LAB::initialize(bool flag) { journal_record("LBLK_LAB::initialize", flag ? "true" : "false"); }

int LBLK_LAB::get_num_ales_per_lab() { return DYGR_LAYOUT::ALMS_PER_LAB; }

bool LBLK_LAB::apply(const LBLK_TX_ON_ATOMS& transaction, const LBLK_OPTS&) {
    // Works on a copy, so a refused transaction leaves m_atoms untouched. The list is not
    // deduplicated: an atom added twice counts its LUTs and registers twice.
    std::vector<const CDB_ATOM_NODE*> atoms = m_atoms;
    atoms.insert(atoms.end(), transaction.atoms().begin(), transaction.atoms().end());
    const LAB_DEMAND demand(atoms);
    const int ales = get_num_ales_per_lab();
    m_reasons.clear();
    // The checks run in rising reason code, which gives get_illegality_reasons its order; a new
    // check belongs at its code's place.
    if (demand.registers > REGISTERS_PER_ALE * ales) m_reasons.push_back(TOO_MANY_REGISTERS);
    if (demand.luts > LUTS_PER_ALE * ales) m_reasons.push_back(TOO_MANY_LUTS);
    if (int(demand.inputs.size()) > DYGR_LAYOUT::lab_input_limit(DYGR_LAYOUT::LEIMS)) m_reasons.push_back(TOO_MANY_INPUTS);
    if (int(demand.clocks.size()) > LAB_CLOCKS) m_reasons.push_back(TOO_MANY_CLOCKS);
    if (int(demand.clears.size()) > LAB_CLEARS) m_reasons.push_back(TOO_MANY_CLEARS);
    if (demand.foreign) m_reasons.push_back(NOT_A_LAB_ATOM);
    if (!m_reasons.empty()) return false;
    m_atoms = std::move(atoms);
    return true;
}

int LBLK_LAB::get_num_ales() const {
    const LAB_DEMAND demand(m_atoms);
    return ales_for(demand.luts, demand.registers);
}

void LBLK_LAB::swap(LBLK_LAB& other) noexcept {
    m_atoms.swap(other.m_atoms);
    m_reasons.swap(other.m_reasons);
}

void lab_dummy() { journal_record("lab_dummy"); }
