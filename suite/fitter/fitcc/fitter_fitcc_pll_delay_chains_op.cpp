/*
 * Walks the PLL atoms of the fitter's netlist and sets their delay chains from the models a
 * derived class builds. The derived class picks the model for an atom and may take the atom over;
 * otherwise the private helpers go through the model's groups, skipping unused outputs and LVDS
 * groups that are switched off. The nearest setting is worked out and written by the model itself.
 */
#include "fitter/fitcc/fitter_fitcc_pll_delay_chains_op.h"

#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cut_pll.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"

#include <string>

namespace {

// A group without an enable key is always on. With a key, the atom must have a readable, nonzero
// value for it; a failed read counts as off.
bool is_enabled(const CDB_ATOM_NODE* atom, const FITCC_DELAY_CHAIN_GROUP& group) {
    if (group.get_enable_key().is_null()) return true;
    uint64_t on = 0;
    return CDB_ATOM_DYNAMIC::get_uint_parameter_value(atom, group.get_enable_key().symbol(), &on) && on != 0;
}

}  // namespace

bool FITCC_PLL_DELAY_CHAINS_OP::work(PLL_OPTIMIZATION_MODE mode) {
    journal_record("FITCC_PLL_DELAY_CHAINS_OP::work", std::to_string(mode));
    CDB_ATOM_NETLIST* netlist = m_env ? m_env->get_atom_netlist() : nullptr;
    if (!netlist) return false;
    // Must come before the loop, since the index chosen for each atom refers to the list filled
    // here.
    build_delay_models();
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!atom->is_pll() && !CUT_PLL_UTIL::is_tennm_ph2_iopll(atom)) continue;
        const std::size_t index = get_delay_model_index(atom);
        // With two models, indexes 0 and 1 are used and 2 or more leaves the atom unchanged.
        if (index < m_delay_models.size()) set_pll_delay_chains(atom, m_delay_models[index]);
    }
    return true;
}

std::vector<CDB_ATOM_OTERM*> FITCC_PLL_DELAY_CHAINS_OP::get_required_outclk_oterms(const CDB_ATOM_NODE* atom,
                                                                                   DB_OUTPUT_PORT_TYPE port) const {
    std::vector<CDB_ATOM_OTERM*> required;
    for (CDB_ATOM_OTERM* oterm : atom->oterm_slots()) {
        // A terminal slot can be null, so it is tested first.
        if (oterm && oterm->get_port_type() == port && oterm->has_fanout()) required.push_back(oterm);
    }
    return required;
}

void FITCC_PLL_DELAY_CHAINS_OP::set_pll_delay_chains(CDB_ATOM_NODE* atom,
                                                     const FITCC_PLL_CONFIGURABLE_DELAY_MODEL& model) {
    if (set_engineering_delay_chains(atom, CUT_PLL_UTIL::get_compensation_mode(atom), model)) return;
    model.set_group_to_target(atom, model.get_input_delay_chains());
    model.set_group_to_target(atom, model.get_feedback_delay_chains());
    const std::vector<FITCC_DELAY_CHAIN_GROUP>& outputs = model.get_output_delay_chains();
    // The position in the list is the output number handed to the derived class, so the order in
    // which outputs were added to the model matters.
    for (std::size_t output = 0; output < outputs.size(); ++output) {
        if (output_is_required(atom, output)) model.set_group_to_target(atom, outputs[output]);
    }
    for (const FITCC_DELAY_CHAIN_GROUP& group : model.get_lvds_delay_chains()) {
        if (is_enabled(atom, group)) model.set_group_to_target(atom, group);
    }
}

// Port type and index must both match: an output mapped to index 1 is required only if terminal 1
// of that type has fanout. An output without a port is not required.
bool FITCC_PLL_DELAY_CHAINS_OP::output_is_required(const CDB_ATOM_NODE* atom, std::size_t output) {
    DB_OUTPUT_PORT_TYPE port{};
    uint16_t index = 0;
    if (!get_output_port_for_atom(atom, output, &port, &index)) return false;
    for (const CDB_ATOM_OTERM* oterm : get_required_outclk_oterms(atom, port)) {
        if (oterm->get_index() == index) return true;
    }
    return false;
}
