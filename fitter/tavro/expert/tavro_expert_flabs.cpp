// Clustering of a gathered state before its placement: hints, RAM packing, network-on-chip unit
// macros, then the suite's clustering.
#include "ccl/ccl_cfg_ini.h"
#include "expert/tavro_expert.h"
#include "fitter/fit/fitter_flabs.h"
#include "fitter/fitcc/fitter_frams.h"
#include "fitter/fmain/fitter_guided.h"
#include "frame/tavro_debug.h"

// Prepares one state in place, with guided hints first, RAM packing into state.macros next and
// network-on-chip macros last, and then clusters that same state and macro list; if a preparation
// step fails, the options are still built and logged but the clustering is not run and the result
// is false.
bool TAVRO_EXPERT::run_flabs(FIT::STATE& state, bool make_single_macro_for_multicbe) {
    GUIDED().read_hints_from_file(state, state.guided_hints);
    const bool macros_ready =
        FRAMS::perform_ram_packing(state, m_env, state.macros) && FRAMS::create_unoc_macros(state, m_env);

    FLABS_OPTS options;
    options.reserved_0 = true;
    options.reserved_1 = true;
    options.make_single_macro_for_multicbe = make_single_macro_for_multicbe;
    // The setting is a disabling one, hence the negation: when it is on, include_synch_chains
    // becomes false.
    options.include_synch_chains = !cfg_is_on("flabs_disable_synch_chains");
    options.reserved_4 = true;
    options.parcel_elective_macros = cfg_is_on("flabs_apl_ble_elective_macros");
    tavro_debug_braces(
        "FLABS_OPTS: .include_synch_chains={}, .parcel_elective_macros={}, /make_single_macro_for_multicbe={}",
        options.include_synch_chains, options.parcel_elective_macros, options.make_single_macro_for_multicbe);

    return macros_ready && flabs_run(state, state.macros, options);
}
