/*
 * Stands in for calls of the route stage: each function hands an operation name, and in some cases
 * a value turned into text, to tavro_not_built_yet. The bool functions return that call's answer
 * and the void ones drop it. The environment, chip, utility and facade parameters are left
 * unnamed, so nothing behind those pointers is touched.
 */
#include "tavro_route_pending.h"

#include "tavro_placeholder.h"

#include <string>

bool tavro_periph_late_place_load() { return tavro_not_built_yet("PCC_PERIPH_FLOW::late_place_load"); }
void tavro_trace_phase(const char* phase) { tavro_not_built_yet("FIT::TRACE::phase", phase); }
void tavro_run_u2b2_postfit(FITCC_ENV*) { tavro_not_built_yet("FITCC_ENV::run_u2b2_postfit"); }
void tavro_run_u2b2_post_fit_checks(CDB_CHIP_DB_ENTRY*) { tavro_not_built_yet("U2B2_CHECK_OP::work"); }
void tavro_lchip_unroute_rowclocks(CDB_CHIP_DB_ENTRY*) { tavro_not_built_yet("lchip_unroute_rowclocks"); }
// The callback's name is recorded as fixed text; the utility itself is not asked whether it
// already has one.
void tavro_install_post_route_resynthesis_callback(RTM_UTILITY*) {
    tavro_not_built_yet("RTM_UTILITY::set_post_route_resynthesis_callback", "bsyn_racad");
}
bool tavro_cmp_tdc_request_flag(CMP_FACADE*) { return tavro_not_built_yet("CMP_FACADE::tdc_request_flag"); }
bool tavro_hv_tx_deskew_init(FITCC_ENV*) { return tavro_not_built_yet("HSSI_HV_TX_DESKEW_OP::init"); }
void tavro_hv_tx_deskew_work(FITCC_ENV*) { tavro_not_built_yet("HSSI_HV_TX_DESKEW_OP::work"); }
bool tavro_pk_tx_deskew_init(FITCC_ENV*) { return tavro_not_built_yet("HSSI_PK_TX_DESKEW_OP::init"); }
void tavro_pk_tx_deskew_work(FITCC_ENV*) { tavro_not_built_yet("HSSI_PK_TX_DESKEW_OP::work"); }

bool tavro_vpr_prelude(FITCC_INCREMENTAL_UTILITY*) { return tavro_not_built_yet("TAVRO_EXPERT::vpr_prelude"); }
void tavro_vpr_postlude(bool result, FITCC_INCREMENTAL_UTILITY*) {
    tavro_not_built_yet("TAVRO_EXPERT::vpr_postlude", tavro_flags_text({result}));
}
bool tavro_post_route_bsyn_gate(bool& wirelut_only) {
    // Written before the answer is fetched, so that the caller reads a defined false whichever way
    // the gate answers.
    wirelut_only = false;
    return tavro_not_built_yet("TAVRO_EXPERT::post_route_bsyn_gate");
}
bool tavro_noc_run() { return tavro_not_built_yet("TAVRO_NOC::run"); }
void tavro_irtt_run() { tavro_not_built_yet("TAVRO_IRTT::run"); }
// The mode goes into the record as decimal text, so a run with mode 0 and one with mode 1 can be
// told apart.
void tavro_spar_run(int mode) { tavro_not_built_yet("TAVRO_SPAR::run", std::to_string(mode)); }
void tavro_rudi_push_routing_to_partitions() { tavro_not_built_yet("rudi_push_routing_to_partitions"); }
bool tavro_auto_delay_chain_work(FITCC_ENV*) { return tavro_not_built_yet("tavro_auto_delay_chain_work"); }
bool tavro_delay_chain_op_work(FITCC_ENV*, int step) {
    return tavro_not_built_yet("TAVRO_DELAY_CHAIN_OP::work", std::to_string(step));
}
void tavro_retimer_apply_user_constraint_overrides(FITCC_ENV*) {
    tavro_not_built_yet("TAVRO_RETIMER::apply_user_constraint_overrides");
}
void tavro_retimer_merge_zipis(FITCC_ENV*) { tavro_not_built_yet("TAVRO_RETIMER::retimer_merge_zipis"); }
bool tavro_retimer_prep_update_netlist_for_depopulation(bool flag, FITCC_ENV*) {
    return tavro_not_built_yet("TAVRO_RETIMER::retimer_prep_update_netlist_for_depopulation", tavro_flags_text({flag}));
}
