#pragma once
// Network-on-chip simulation files. Not read back by the module: recorded in the call journal.
namespace NCT {
void create_noc_sim_sv_file(const char* label);
void create_noc_sim_h_file();
}  // namespace NCT
