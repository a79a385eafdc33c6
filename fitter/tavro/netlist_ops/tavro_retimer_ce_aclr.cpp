/*
 * Takes the clock-enable and asynchronous-clear inputs off the registers of the atom netlist and,
 * when an INI switch asks for it, sweeps up the logic cells that lose their last fanout. One pass
 * over the netlist does the cutting and merely collects the dangling drivers in a shared vector.
 * Atoms are deleted after that pass, so none disappears while the nodes are being iterated. The
 * sweep then works in waves: the drivers freed by one wave's deletions are the candidates of the
 * next.
 */
#include "netlist_ops/tavro_retimer_ce_aclr.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_amm.h"
#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "netlist_ops/tavro_retimer_texts.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <memory>

namespace {

// The atom-modification algorithm of the deletions, and the checker's operation that allows them.
constexpr int DANGLING_CELL_ALGORITHM = 9;
constexpr int DELETE_DANGLING_CELL_OPERATION = 39;

// A driver that the removal of one of its fanouts left as a logic cell driving nothing.
bool left_dangling(const CDB_ATOM_OTERM* driver) {
    // The answer reflects the fanout at the time of the call, so callers must disconnect first. A
    // null driver, from an input without a source, counts as not dangling.
    const CDB_ATOM_NODE* atom = driver ? driver->get_my_node() : nullptr;
    return atom && atom->is_lcell() && !atom->has_fanout();
}

// The terminal's slot among the atom's ordered inputs; the slot count when it has none.
size_t ordered_input_index(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* iterm) {
    const auto& slots = atom->iterm_slots();
    return size_t(std::find(slots.begin(), slots.end(), iterm) - slots.begin());
}

// Cuts every driven input of the cell; the drivers left dangling go to `next`.
void disconnect_inputs(CDB_ATOM_NODE* cell, std::vector<CDB_ATOM_NODE*>& next) {
    for (CDB_ATOM_ITERM* input : cell->iterms()) {
        CDB_ATOM_OTERM* driver = input->get_source(CDB_TRAVERSE_HIERARCHY);
        if (!driver) continue;
        cell->get_parent_netlist()->disconnect(input);
        // A driver feeding two inputs of this cell still has fanout after the first cut, so it is
        // pushed once, at the second.
        if (left_dangling(driver)) next.push_back(driver->get_my_node());
    }
}

}  // namespace

void remove_ce_aclr_iterm(FITCC_ENV* env, CDB_ATOM_ITERM* iterm, bool delete_iterm, std::vector<CDB_ATOM_NODE*>& dangling) {
    CDB_ATOM_NODE* atom = iterm->get_my_node();
    // The source has to be read before the cut, because it is found through the connection that
    // the next line removes.
    CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    atom->get_parent_netlist()->disconnect(iterm);
    if (delete_iterm) {
        if (ordered_input_index(atom, iterm) >= atom->iterm_slots().size())
            TAVRO_INTERNAL_ERROR("index < atom->get_ordered_input_count()");
        atom->delete_iterm(iterm);
    }
    env->indicate_that_atom_netlist_is_modified(atom->get_id(), false, false);
    if (left_dangling(driver)) dangling.push_back(driver->get_my_node());
}

void remove_dangling_luts(FITCC_ENV* env, std::vector<CDB_ATOM_NODE*>& dangling) {
    const std::unique_ptr<AMM_ATOM_MOD_UTILITY> amu(env->create_atom_mod_utility_for_algorithm(DANGLING_CELL_ALGORITHM, nullptr));
    FITCC_ATOM_MOD_DRC* rules = env->get_atom_mod_drc();
    while (!dangling.empty()) {
        tavro_debug(RETIMER_TEXT::DELETING_DANGLING_LUTS, int(dangling.size()));
        std::vector<CDB_ATOM_NODE*> next;
        for (CDB_ATOM_NODE* cell : dangling) {
            // A refused cell is dropped from the list but keeps its inputs, so the logic feeding
            // it does not become dangling either.
            if (!rules->atom_mod_allowed_for_operation(cell->get_id(), DELETE_DANGLING_CELL_OPERATION, nullptr, nullptr,
                                                       nullptr, false))
                continue;
            disconnect_inputs(cell, next);
            amu->delete_atom(cell);
        }
        // For a chain A to B to a clock enable, the first wave deletes B and finds A, the second
        // deletes A, and an empty third list ends the loop.
        dangling = std::move(next);
    }
}

void remove_ce_aclr_for_early_retiming(FITCC_ENV* env) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RETIMER_TEXT::BIN_CE_ACLR_REMOVAL, BIN_LEVEL);
    static const bool delete_iterms = cfg_is_on(RETIMER_TEXT::CE_ACLR_DELETE_ITERMS);
    static const bool gobble = cfg_is_on(RETIMER_TEXT::CE_ACLR_GOBBLE);
    int clock_enables = 0;
    int clears = 0;
    std::vector<CDB_ATOM_NODE*> dangling;
    for (CDB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!atom->is_ff()) continue;
        if (CDB_ATOM_ITERM* enable = atom->get_input_term_by_type(DB_PORT_ENA)) {
            remove_ce_aclr_iterm(env, enable, delete_iterms, dangling);
            ++clock_enables;
        }
        if (CDB_ATOM_ITERM* clear = atom->get_input_term_by_type(DB_PORT_ACLR)) {
            remove_ce_aclr_iterm(env, clear, delete_iterms, dangling);
            ++clears;
        }
    }
    // With the switch off the collected list is discarded and the dangling cells stay in the
    // netlist.
    if (gobble) remove_dangling_luts(env, dangling);
    tavro_debug(RETIMER_TEXT::CE_ACLR_REMOVED, clock_enables, clears);
}
