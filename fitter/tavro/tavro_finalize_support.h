#pragma once
// Small steps of the finalize stage that are not members of the stage driver.
class TAVRO_EXPERT;

// Whether the hold-repair flow of finalize applies: a zipi family with the retimer on, the SPAR
// flow switched on and no early analysis, or forced by INI tavro_force_run_spar_and_parasitics.
bool tavro_spar_flow_applies(const TAVRO_EXPERT& expert, bool ea_flow);

// Processes the logic-analyser assignments of an incremental recompile through the netlist-reuse
// utility (internal error "incr_util" without one). When connections changed, marks them unrouted,
// taints the atom netlist (INI tavro_pre_spar_spam_global_taint, default on), asks for the timing
// utility and sets changed. False, with changed false and nothing else touched, when the
// processing failed.
bool apply_veskal_postfit_connection_changes(bool& changed);

// Deletes the suite's placer and router facade when one exists, then shuts down the
// delay-estimation engine and resets the incremental-recompile hint database. Safe to repeat.
void tavro_unload_vpr();
