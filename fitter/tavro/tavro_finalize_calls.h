#pragma once
// Calls of the finalize stage whose counterparts the stand-in suite does not provide yet, and the
// passes of later module components that finalize drives (hold repair, the timing tamer, the late
// timing fix-ups, partition blackboxing, retimer repopulation). Each prints
// "not built yet: <operation>", is recorded in the call journal under the operation's own name
// with its arguments, and answers from the journal's script (success or "exists" by default).
class FITCC_ENV;

namespace finalize_calls {

// ---- Suite ----------------------------------------------------------------------------------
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

// ---- Later module passes ----------------------------------------------------------------------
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
