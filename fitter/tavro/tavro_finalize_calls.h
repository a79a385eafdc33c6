#pragma once
// Calls of the finalize stage whose counterparts the stand-in suite does not provide yet, and the
// passes of later module components that finalize drives (hold repair, the timing tamer, the late
// timing fix-ups, partition blackboxing, retimer repopulation). Each prints
// "not built yet: <operation>", is recorded in the call journal under the operation's own name
// with its arguments, and answers from the journal's script (success or "exists" by default).
#include "tsm/tsm_tdb_model.h"

#include <array>
#include <string>
#include <vector>

class CMP_FACADE;
class FITCC_ENV;

namespace finalize_calls {

// ---- Timing-driven compile ----------------------------------------------------------------
// The timing-model argument of a request: the dat_timing_models value 5, or a list of corners.
std::string models_text(int dat_timing_models);
std::string models_text(const std::vector<TDB_TIMING_MODEL>& models);
// FITCC_ENV::get_tdc_utility_or_create_if_necessary(type, mode, models, b1..b4, no forest, b5, b6).
void request_tdc_utility(FITCC_ENV* env, int type, int mode, const std::string& models,
                         const std::array<bool, 6>& flags);
bool tdc_utility_exists(FITCC_ENV* env);                 // FITCC_ENV::get_tdc_utility_ptr
int tdc_tapi_mode(FITCC_ENV* env);                       // FITCC_TDC_UTILITY::get_tapi_mode (0 by default)
void delete_tdc_utility_completely(FITCC_ENV* env);
void clear_tainted_atom_ids();                           // of the atom-netlist taint manager
// FITCC_ENV::indicate_that_atom_netlist_is_modified for the whole netlist.
void indicate_atom_netlist_modified(FITCC_ENV* env);
// The compiler facade's notification after a forced timing rebuild.
void notify_timing_update(CMP_FACADE* cmp, bool rebuilt);

// ---- Fitter environment -------------------------------------------------------------------
void clear_zipi_netlist_flag(FITCC_ENV* env);
void enable_u2b2_routing(FITCC_ENV* env);
bool rtm_env_exists(FITCC_ENV* env);                     // FITCC_ENV::get_rtm_env
void run_u2b2_postfit(FITCC_ENV* env);

// FITCC_UNLOAD_WRAPPER: the suite's router unloaded at a stage for the life of the object.
class UNLOAD_WRAPPER {
public:
    explicit UNLOAD_WRAPPER(int unload_stage);
    ~UNLOAD_WRAPPER();
    UNLOAD_WRAPPER(const UNLOAD_WRAPPER&) = delete;
    UNLOAD_WRAPPER& operator=(const UNLOAD_WRAPPER&) = delete;
};

// ---- Later module passes ------------------------------------------------------------------
void cleanup_dangling_clock_routing(FITCC_ENV* env);    // tavro_cleanup_dangling_clock_routing
void retimer_merge_zipis(FITCC_ENV* env);
void apply_user_constraint_overrides(FITCC_ENV* env);
bool retimer_prep_update_netlist_for_depopulation(bool flag, FITCC_ENV* env);
void run_irspar(int mode);                               // TAVRO_SPAR::create(mode), its run
void run_irtt();                                         // TAVRO_IRTT constructed, run
void run_incremental_dat_after_spar(FITCC_ENV* env);
void run_parasitic_hold_fixing(FITCC_ENV* env);          // TAVRO_FINALIZE_PARASITICS::run(env, {}, 0)
void optimize_tbff(FITCC_ENV* env);                      // tavro_optimize_tbff
void rudi_push_routing_to_partitions();
void rudi_finish();                                      // tavro_rudi_finish
bool post_route_retime();                                // the retime stage's post-route retiming run

}  // namespace finalize_calls
