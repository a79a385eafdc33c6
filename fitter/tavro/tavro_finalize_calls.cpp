#include "tavro_finalize_calls.h"

#include "stand_in/stand_in_journal.h"
#include "tavro_debug.h"
#include "tavro_placeholder.h"
#include "tavro_suite_pending.h"

namespace finalize_calls {

std::string models_text(int dat_timing_models) { return std::to_string(dat_timing_models); }

std::string models_text(const std::vector<TDB_TIMING_MODEL>& models) {
    std::string text = "[";
    for (const TDB_TIMING_MODEL& model : models)
        text += (text.size() > 1 ? ", " : "") + std::to_string(static_cast<int>(model.get_corner()));
    return text + "]";
}

void request_tdc_utility(FITCC_ENV* env, int type, int mode, const std::string& models,
                         const std::array<bool, 6>& flags) {
    const std::string arguments = std::to_string(type) + ", " + std::to_string(mode) + ", " + models + ", " +
                                  tavro_flags_text({flags[0], flags[1], flags[2], flags[3]}) + ", null, " +
                                  tavro_flags_text({flags[4], flags[5]});
    tavro_get_tdc_utility_or_create_if_necessary(env, arguments);
}

bool tdc_utility_exists(FITCC_ENV*) { return tavro_not_built_yet("FITCC_ENV::get_tdc_utility_ptr"); }

int tdc_tapi_mode(FITCC_ENV*) {
    tavro_debug_text("not built yet: FITCC_TDC_UTILITY::get_tapi_mode");
    return journal_record("FITCC_TDC_UTILITY::get_tapi_mode").as_int(0);
}

void delete_tdc_utility_completely(FITCC_ENV*) { tavro_not_built_yet("FITCC_ENV::delete_tdc_utility_completely"); }

void clear_tainted_atom_ids() { tavro_not_built_yet("TDC_ATOM_NETLIST_TAINT_MANAGER::clear_tainted_atom_ids"); }

void indicate_atom_netlist_modified(FITCC_ENV*) {
    tavro_not_built_yet("FITCC_ENV::indicate_that_atom_netlist_is_modified", "all");
}

void notify_timing_update(CMP_FACADE*, bool rebuilt) {
    tavro_not_built_yet("CMP_FACADE::notify_timing_update", tavro_flags_text({rebuilt}));
}

void clear_zipi_netlist_flag(FITCC_ENV*) { tavro_not_built_yet("FITCC_ENV::clear_zipi_netlist_flag"); }
void enable_u2b2_routing(FITCC_ENV*) { tavro_not_built_yet("FITCC_ENV::enable_u2b2_routing", "true"); }
bool rtm_env_exists(FITCC_ENV*) { return tavro_not_built_yet("FITCC_ENV::get_rtm_env"); }
void run_u2b2_postfit(FITCC_ENV*) { tavro_not_built_yet("FITCC_ENV::run_u2b2_postfit"); }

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
