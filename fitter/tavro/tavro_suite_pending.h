#pragma once
// Suite calls whose stand-ins are being built on other branches (the timing netlist and its
// timing-driven-compile utility, the fitter-API state gathering). Until they land each prints
// "not built yet: <operation>", is recorded in the call journal under the suite operation's name
// and answers from the journal's script (true unless a test scripts otherwise).
#include "fitter/fit_state.h"

#include <string>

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
