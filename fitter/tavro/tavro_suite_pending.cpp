/*
 * Stands in for suite calls by passing their names, with flags or arguments as text, to
 * tavro_not_built_yet. Bool functions return its answer; those with a richer result ignore it and
 * return an empty value.
 */
#include "tavro_suite_pending.h"

#include "tavro_placeholder.h"

void tavro_set_re_crpr_status(FITCC_ENV*, bool on) {
    tavro_not_built_yet("FITCC_ENV::set_re_crpr_status", tavro_flags_text({on}));
}

bool tavro_tdc_utility_reflects_atom_netlist_exactly(FITCC_ENV*) {
    return tavro_not_built_yet("FITCC_ENV::tdc_utility_reflects_atom_netlist_exactly");
}

void tavro_get_tdc_utility_or_create_if_necessary(FITCC_ENV*, const std::string& arguments) {
    tavro_not_built_yet("FITCC_ENV::get_tdc_utility_or_create_if_necessary", arguments);
}

bool tavro_write_tdb_netlist_to_disk() { return tavro_not_built_yet("TDB_MANAGER::write_tdb_netlist_to_disk"); }

FIT::STATE tavro_gather_fit_state(FITCC_ENV*) {
    tavro_not_built_yet("FIT::KI::gather_state");
    // A value-initialised state is returned whatever answer the journal has scripted.
    return {};
}

bool tavro_env_write_out_tdb_netlist(FITCC_ENV*, bool flag) {
    return tavro_not_built_yet("FITCC_ENV::write_out_tdb_netlist", tavro_flags_text({flag}));
}

std::vector<uint32_t> tavro_tainted_atom_ids() {
    tavro_not_built_yet("TDC_ATOM_NETLIST_TAINT_MANAGER::get_tainted_atom_ids");
    return {};
}

// One call leaves two records, the clearing first, so a check of the journal must expect both in
// this order.
void tavro_accept_tainted_atoms() {
    tavro_not_built_yet("TDC_ATOM_NETLIST_TAINT_MANAGER::clear_tainted_atom_ids");
    tavro_not_built_yet("TDC_ATOM_NETLIST_TAINT_MANAGER::indicate_tdc_reflects_atom_netlist_exactly");
}

void tavro_delete_tdb_netlist_from_disk() { tavro_not_built_yet("TDB_MANAGER::delete_tdb_netlist_from_disk"); }

void tavro_set_zipi_netlist_flag(FITCC_ENV*) { tavro_not_built_yet("FITCC_ENV::set_zipi_netlist_flag"); }

void tavro_run_u2b2_with_taints(FITCC_ENV*) { tavro_not_built_yet("FITCC_ENV::run_u2b2"); }
