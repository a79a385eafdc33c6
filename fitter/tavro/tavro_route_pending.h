#pragma once
// What the route stage, the post-route operations and the host's route-stage operations call of
// suite services and module components that are not built yet. Each prints
// "not built yet: <operation>", is recorded in the call journal under the operation's own name
// with its arguments, and answers from the journal's script (true unless a test scripts
// otherwise). The real calls replace these as their components land.
class CDB_CHIP_DB_ENTRY;
class CMP_FACADE;
class FITCC_ENV;
class FITCC_INCREMENTAL_UTILITY;
class RTM_UTILITY;

// ---- Suite services -------------------------------------------------------------------------
bool tavro_periph_late_place_load();                     // PCC_PERIPH_FLOW::late_place_load
void tavro_trace_phase(const char* phase);               // FIT::get_trace_singleton()->phase
void tavro_run_u2b2_postfit(FITCC_ENV* env);             // FITCC_ENV::run_u2b2_postfit
void tavro_run_u2b2_post_fit_checks(CDB_CHIP_DB_ENTRY* chip);  // U2B2_CHECK_OP::work on the bundle
void tavro_lchip_unroute_rowclocks(CDB_CHIP_DB_ENTRY* chip);   // lchip_unroute_rowclocks
// RTM_UTILITY: install bsyn_racad as the post-route resynthesis callback when none is set.
void tavro_install_post_route_resynthesis_callback(RTM_UTILITY* utility);
// The compiler facade's query that a timing-driven-compile request passes on.
bool tavro_cmp_tdc_request_flag(CMP_FACADE* cmp);
// HSSI_HV_TX_DESKEW_OP / HSSI_PK_TX_DESKEW_OP: init, then work.
bool tavro_hv_tx_deskew_init(FITCC_ENV* env);
void tavro_hv_tx_deskew_work(FITCC_ENV* env);
bool tavro_pk_tx_deskew_init(FITCC_ENV* env);
void tavro_pk_tx_deskew_work(FITCC_ENV* env);

// ---- Module components of other work --------------------------------------------------------
bool tavro_vpr_prelude(FITCC_INCREMENTAL_UTILITY* utility);               // TAVRO_EXPERT::vpr_prelude
void tavro_vpr_postlude(bool result, FITCC_INCREMENTAL_UTILITY* utility);  // TAVRO_EXPERT::vpr_postlude
bool tavro_post_route_bsyn_gate(bool& wirelut_only);                      // TAVRO_EXPERT::post_route_bsyn_gate
bool tavro_noc_run();                                                     // TAVRO_NOC::run
void tavro_irtt_run();                                                    // TAVRO_IRTT::run
void tavro_spar_run(int mode);                                            // TAVRO_SPAR::create(mode), run
void tavro_rudi_push_routing_to_partitions();                             // rudi_push_routing_to_partitions
bool tavro_auto_delay_chain_work(FITCC_ENV* env);
bool tavro_delay_chain_op_work(FITCC_ENV* env, int step);                 // TAVRO_DELAY_CHAIN_OP::work
void tavro_retimer_apply_user_constraint_overrides(FITCC_ENV* env);       // TAVRO_RETIMER::...
void tavro_retimer_merge_zipis(FITCC_ENV* env);
bool tavro_retimer_prep_update_netlist_for_depopulation(bool flag, FITCC_ENV* env);
