#pragma once
// The retime stage's choice of timing netlist, printed as one debug line (level 2):
// "always_rebuild: Y; have_netlist: N; have_netlist_in_retimer_mode: N; safe_to_load: Y".
void print_retime_netlist_decision(bool always_rebuild, bool have_netlist, bool in_retimer_mode, bool safe_to_load);
