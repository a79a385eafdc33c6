#pragma once
// Suite calls whose stand-ins are being built on other branches (the timing netlist and its
// timing-driven-compile utility, the fitter-API state gathering). Until they land each prints
// "not built yet: <operation>", is recorded in the call journal under the suite operation's name
// and answers from the journal's script (true unless a test scripts otherwise).
#include "fitter/fit_state.h"

#include <cstdint>
#include <string>
#include <vector>

class FITCC_ENV;

// FITCC_ENV::set_re_crpr_status.
void tavro_set_re_crpr_status(FITCC_ENV* env, bool on);
// FITCC_ENV::tdc_utility_reflects_atom_netlist_exactly.
bool tavro_tdc_utility_reflects_atom_netlist_exactly(FITCC_ENV* env);
// FITCC_ENV::get_tdc_utility_or_create_if_necessary; the arguments in their call order as text.
void tavro_get_tdc_utility_or_create_if_necessary(FITCC_ENV* env, const std::string& arguments);
// TDB_MANAGER::write_tdb_netlist_to_disk on the process's manager.
bool tavro_write_tdb_netlist_to_disk();
// FIT::KI::gather_state: an empty state until the gathering lands.
FIT::STATE tavro_gather_fit_state(FITCC_ENV* env);

// FITCC_ENV::write_out_tdb_netlist with its flag.
bool tavro_env_write_out_tdb_netlist(FITCC_ENV* env, bool flag);
// The ids that the timing side's atom-netlist taint manager holds (none until it lands).
std::vector<uint32_t> tavro_tainted_atom_ids();
// TDC_ATOM_NETLIST_TAINT_MANAGER::clear_tainted_atom_ids then
// indicate_tdc_reflects_atom_netlist_exactly.
void tavro_accept_tainted_atoms();
// TDB_MANAGER::delete_tdb_netlist_from_disk on the process's manager.
void tavro_delete_tdb_netlist_from_disk();
// Sets the zipi netlist flag of the environment (FITCC_ENV's bool member).
void tavro_set_zipi_netlist_flag(FITCC_ENV* env);
// FITCC_ENV::run_u2b2 with the timing side's atom-netlist taint manager; the result is not read.
void tavro_run_u2b2_with_taints(FITCC_ENV* env);
