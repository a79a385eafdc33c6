// The standalone placement of a gathered state, or the load of a saved one in its place.
#include "ccl/ccl_cfg_ini.h"
#include "expert/tavro_expert.h"
#include "fit_state/tavro_fit_state_archive.h"
#include "fitter/fit/fit_eplace.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fit/fit_state.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_interfaces.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_file_messages.h"
#include "partitioner/tavro_part.h"

#include <string>

namespace {

bool place_by_partitioner(FIT::STATE& state) { return TAVRO_PART(state).go({}); }

void write_placement_to_eplace(const FIT::STATE& state) {
    FIT::KI::write_placement_to_eplace(FITCC_ENV::get_env()->get_atom_netlist(), state.netlist, state.symbol_table,
                                       state.float_placement);
}

// A loaded state may only replace the gathered one when it describes the same netlist: the same
// node ids with the same types. Otherwise its placement would land on unrelated nodes.
bool describes_same_netlist(const FIT::STATE& loaded, const FIT::STATE& gathered) {
    return loaded.netlist.nodes == gathered.netlist.nodes && loaded.netlist.types == gathered.netlist.types;
}

// Replaces the state by the one in the file; false, with the state left alone and an error that
// says why, when the file does not load or holds another netlist.
bool load_state_in_place(const std::string& path, FIT::STATE& state) {
    tavro_debug("Skipping ZOV URE. Loading state from %s", path.c_str());
    std::string fault;
    std::optional<FIT::STATE> loaded = load_fit_state(path.c_str(), true, &fault);
    if (!loaded) {
        tavro_debug("Could not load ZOV URE state from %s", path.c_str());
        tavro_post_file_problem(TAVRO_FILE_PROBLEM::STATE_NOT_LOADED, path, fault);
        return false;
    }
    if (!describes_same_netlist(*loaded, state)) {
        tavro_debug("ZOV URE state in %s is of another netlist; not loaded", path.c_str());
        tavro_post_file_problem(TAVRO_FILE_PROBLEM::STATE_NOT_LOADED, path, "it holds the state of another netlist");
        return false;
    }
    // The loaded placement is the result the placer would have given: the atoms take it.
    if (!FIT::KI::place_atoms_from_state(FITCC_ENV::get_env(), loaded->placement)) {
        tavro_post_file_problem(TAVRO_FILE_PROBLEM::STATE_NOT_LOADED, path, "its placement does not fit this device");
        return false;
    }
    state = std::move(*loaded);
    return true;
}

}  // namespace

bool TAVRO_EXPERT::run_apl_ble_standalone(FIT::STATE& state, FMAIN_VPR_FACADE* facade) {
    tavro_debug("ZOV URE: Running APL");
    const std::string load_path = cfg_get_value("apl_ble_load_state");
    bool result;
    if (!load_path.empty())
        result = load_state_in_place(load_path, state);
    else if (cfg_is_on("part_instead_of_apl_ble"))
        result = place_by_partitioner(state);
    else
        result = facade->run_apl_ble_standalone(state);
    if (result) write_placement_to_eplace(state);
    tavro_debug("ZOV URE: ZOV URE standalone returned %d", result ? 1 : 0);

    const std::string save_path = cfg_get_value("apl_ble_save_state");
    if (!save_path.empty()) {
        tavro_debug("Saving ZOV URE state to: %s", save_path.c_str());
        save_fit_state(save_path.c_str(), state, true);
        write_fit_state_text(save_path, state);
    }
    return result;
}
