/*
 * Records each call of the finalize stage that has no implementation yet and does no other work.
 * Every function passes the operation's name to tavro_not_built_yet, adding arguments as text
 * where they matter. The bool functions hand the journal's answer to the caller, while the void
 * ones drop it. Environment pointers are ignored, so none is dereferenced.
 */
#include "tavro_finalize_calls.h"

#include "tavro_placeholder.h"

#include <string>

namespace finalize_calls {

bool rtm_env_exists(FITCC_ENV*) { return tavro_not_built_yet("FITCC_ENV::get_rtm_env"); }
void run_u2b2_postfit(FITCC_ENV*) { tavro_not_built_yet("FITCC_ENV::run_u2b2_postfit"); }

// Constructor and destructor record a pair, so the journal shows which calls fell inside the
// object's life.
UNLOAD_WRAPPER::UNLOAD_WRAPPER(int unload_stage) {
    tavro_not_built_yet("FITCC_UNLOAD_WRAPPER", std::to_string(unload_stage));
}
UNLOAD_WRAPPER::~UNLOAD_WRAPPER() { tavro_not_built_yet("FITCC_UNLOAD_WRAPPER::release"); }

void cleanup_dangling_clock_routing(FITCC_ENV*) { tavro_not_built_yet("tavro_cleanup_dangling_clock_routing"); }
void retimer_merge_zipis(FITCC_ENV*) { tavro_not_built_yet("TAVRO_RETIMER::retimer_merge_zipis"); }
void apply_user_constraint_overrides(FITCC_ENV*) {
    tavro_not_built_yet("TAVRO_RETIMER::apply_user_constraint_overrides");
}
bool retimer_prep_update_netlist_for_depopulation(bool flag, FITCC_ENV*) {
    return tavro_not_built_yet("TAVRO_RETIMER::retimer_prep_update_netlist_for_depopulation", tavro_flags_text({flag}));
}

// Writes two entries, creation with the mode and then the run, under the names of the separate
// operations.
void run_irspar(int mode) {
    tavro_not_built_yet("TAVRO_SPAR::create", std::to_string(mode));
    tavro_not_built_yet("TAVRO_SPAR::run");
}

void run_irtt() { tavro_not_built_yet("TAVRO_IRTT::run"); }

void run_incremental_dat_after_spar(FITCC_ENV*) {
    tavro_not_built_yet("TAVRO_FINALIZE_PARASITICS::run_incremental_dat_after_spar");
}
void run_parasitic_hold_fixing(FITCC_ENV*) { tavro_not_built_yet("TAVRO_FINALIZE_PARASITICS::run", "[], 0"); }
void optimize_tbff(FITCC_ENV*) { tavro_not_built_yet("tavro_optimize_tbff"); }
void rudi_push_routing_to_partitions() { tavro_not_built_yet("rudi_push_routing_to_partitions"); }
void rudi_finish() { tavro_not_built_yet("tavro_rudi_finish"); }
bool post_route_retime() { return tavro_not_built_yet("TAVRO_EXPERT::post_route_retime"); }

}  // namespace finalize_calls
