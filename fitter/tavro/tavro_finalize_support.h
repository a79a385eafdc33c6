#pragma once
// Small steps of the finalize stage that are not members of the stage driver.

// Processes the logic-analyser assignments of an incremental recompile through the netlist-reuse
// utility (internal error "incr_util" without one). When connections changed, marks them unrouted,
// taints the atom netlist (INI tavro_pre_spar_spam_global_taint, default on), asks for the timing
// utility and sets changed. False, with changed false and nothing else touched, when the
// processing failed.
bool apply_veskal_postfit_connection_changes(bool& changed);

// Deletes the suite's placer and router facade when one exists, then shuts down the
// delay-estimation engine and resets the incremental-recompile hint database. Safe to repeat.
void tavro_unload_vpr();
