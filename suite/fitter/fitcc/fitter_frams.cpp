/*
 * Journals the RAM and network-on-chip steps and returns the scripted answers. Three steps also
 * walk the environment's netlist: packing stores the RAM atom ids in PFLOW_ENV, the LUTRAM
 * conversion sets target block types, and the power optimisation reads those targets. The
 * conversion therefore has to run before the power optimisation for RAMs that start without a
 * target.
 */
#include "fitter/fitcc/fitter_frams.h"

#include "db/db_cdb_atom.h"
#include "db/db_cut_ram.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_pflow_env.h"
#include "fitter/fsac/fitter_fsac_ram_enable_conversion.h"
#include "stand_in/stand_in_journal.h"

#include <string>

namespace FRAMS {

namespace {

bool record(const char* operation, std::string arguments = {}) { return journal_record(operation, std::move(arguments)).as_bool(); }
std::string nodes_of(const FIT::STATE& state) { return "nodes=" + std::to_string(state.netlist.nodes.size()); }

}  // namespace

// The state is only counted, not changed: 12 nodes and 2 macros are recorded as "nodes=12
// macros=2".
bool perform_ram_packing(FIT::STATE& state, FITCC_ENV*, FIT::MACROS& macros) {
    return record("FRAMS::perform_ram_packing", nodes_of(state) + " macros=" + std::to_string(macros.macros.size()));
}
// Packing keeps the RAM blocks of the environment's netlist for the later RAM steps.
bool perform_ram_packing(FITCC_ENV* env) {
    // The conversion is skipped when no utility is registered.
    if (FSAC_RAM_ENABLE_CONVERSION_UTIL* enables = FSAC_RAM_ENABLE_CONVERSION_UTIL::get_utility())
        enables->perform_ram_enable_conversion();
    std::vector<FRAMS_RAM_STATE> rams;
    if (CDB_ATOM_NETLIST* netlist = env ? env->get_atom_netlist() : nullptr)
        for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->is_ram()) rams.push_back({atom->get_id()});
    // Replaces the earlier list even when it is empty, so without a netlist no ids of a previous
    // packing remain.
    PFLOW_ENV::get()->set_frams_state(std::move(rams));
    return record("FRAMS::perform_ram_packing");
}
bool perform_lutram_conversion(FITCC_ENV* env) {
    if (CDB_ATOM_NETLIST* netlist = env ? env->get_atom_netlist() : nullptr)
        for (CDB_ATOM_NODE* atom : netlist->modifiable_nodes(CDB_TRAVERSE_HIERARCHY)) {
            // Zero marks an atom that is neither kind of memory, and the test below skips it.
            const int32_t block = atom->is_ram() ? CUT_RAM_BLOCK_RBLK
                                  : atom->get_atom_type() == CDB_ATOM_TYPE_LUTRAM ? CUT_RAM_BLOCK_MLAB
                                                                                   : 0;
            // A target that is already set is kept, so running the conversion again does not
            // override an earlier choice.
            if (block != 0 && CUT_RAM_UTIL::get_target_block_type(atom) == 0) CUT_RAM_UTIL::set_target_block_type(atom, block);
        }
    // The answer is fetched after the netlist was changed, so a scripted false does not undo the
    // new targets.
    return record("FRAMS::perform_lutram_conversion");
}
bool perform_ram_power_opt(FITCC_ENV* env) {
    // A RAM whose target is still 0 is passed over, as is one that already has an optimisation
    // option.
    if (CDB_ATOM_NETLIST* netlist = env ? env->get_atom_netlist() : nullptr)
        for (CDB_ATOM_NODE* atom : netlist->modifiable_nodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->is_ram() && CUT_RAM_UTIL::get_target_block_type(atom) == CUT_RAM_BLOCK_RBLK &&
                CUT_RAM_UTIL::get_optimization_option(atom) == 0)
                CUT_RAM_UTIL::set_optimization_option(atom, CUT_RAM_OPTIMIZE_LOW_POWER);
    return record("FRAMS::perform_ram_power_opt");
}
bool insert_ob_rblk_ce_synchronizer_chain(FITCC_ENV*, KHD_DESIGN*) { return record("FRAMS::insert_ob_rblk_ce_synchronizer_chain"); }
bool pipeline_rblk_ce_synchronizer_path(KHD_DESIGN*, FITCC_ENV*, const std::vector<FRAMS_RAM_STATE>& rams) {
    return record("FRAMS::pipeline_rblk_ce_synchronizer_path", "rams=" + std::to_string(rams.size()));
}
bool check_ob_rblk_ce_synchronizer_chain(FITCC_ENV*, KHD_DESIGN*) { return record("FRAMS::check_ob_rblk_ce_synchronizer_chain"); }
bool create_pre_place_unoc_constraints(FIT::STATE& state, FITCC_ENV*) {
    return record("FRAMS::create_pre_place_unoc_constraints", nodes_of(state));
}
bool create_unoc_macros(FIT::STATE& state, FITCC_ENV*) { return record("FRAMS::create_unoc_macros", nodes_of(state)); }
bool place_unocs(FIT::STATE& state, FITCC_ENV*) { return record("FRAMS::place_unocs", nodes_of(state)); }

}  // namespace FRAMS
