/*
 * Binds each setting of the setup repair to its INI key and its default. The header has to be
 * included first: a const object at namespace scope is private to its file unless an extern
 * declaration comes before it. The key prefixes differ, so a key cannot be derived from the
 * object's name. Initializers of static objects in other files should not read these options, as
 * the order of construction across files is not fixed.
 */
#include "setup_repair/tavro_irtt_options.h"

namespace IRTT_OPTION {

const CFG_INI_BOOL allocate_slacks("tavro_irtt_allocate_slacks", false);
const CFG_INI_BOOL allow_autonomous_ripup("irtt_allow_autonomous_ripup", true);
// Has an effect only together with a wire element in irtt_manual_ripup_node_gid; the default of -1
// there selects nothing.
const CFG_INI_BOOL allow_manual_ripup("irtt_allow_manual_ripup", false);
const CFG_INI_BOOL always_commit("irtt_always_commit", false);
// When off, and racad is in use, the old racad timing runs after each re-route and after the final
// restore.
const CFG_INI_BOOL use_vcm_racad("tavro_irtt_use_vcm_racad", true);
const CFG_INI_BOOL cap_num_connections_after_finding_crit("tavro_irtt_cap_num_connections_after_finding_crit", false);
const CFG_INI_INT crit_filter_func("tavro_irtt_crit_filter_func", 3);
const CFG_INI_FLOAT crit_filter_func_ceil("tavro_irtt_crit_filter_func_ceil", 0.9);
const CFG_INI_FLOAT crit_filter_func_floor("tavro_irtt_crit_filter_func_floor", 0.2);
const CFG_INI_BOOL dump_iterm_tlp_map("tavro_dump_iterm_tlp_map", false);
const CFG_INI_BOOL early_exit_on_fom("tavro_irtt_early_exit_on_fom", true);
const CFG_INI_BOOL find_criticality_limit("tavro_irtt_find_criticality_limit", true);
const CFG_INI_INT debug_level("tavro_irtt_debug_level", 0);
const CFG_INI_BOOL dump_netlist("tavro_irtt_dump_netlist", false);
const CFG_INI_INT manual_ripup_node_gid("irtt_manual_ripup_node_gid", -1);
// Used only when relaxation is off; with relaxation on, the relaxation offset takes its place.
const CFG_INI_INT max_db_offset("irtt_maxDB_offset", 100);
const CFG_INI_INT max_db_relaxation_offset("tavro_irtt_maxDB_relaxation_offset", 100);
const CFG_INI_INT mindr_delay_offset("irtt_mindr_delay_offset", 10);
// A value below 1 leaves only the base entry, so the starting routing is kept.
const CFG_INI_INT number_of_iterations("irtt_number_of_iterations", 2);
const CFG_INI_BOOL perform_correlation_analysis("tavro_irtt_perform_correlation_analysis", false);
const CFG_INI_INT post_zipi_strict_max_db("tavro_irtt_post_zipi_strict_maxDB", 100);
const CFG_INI_BOOL post_zipi_real_max_db("tavro_irtt_post_zipi_real_maxDB", false);
const CFG_INI_BOOL print_all_conn_crit("tavro_irtt_print_all_conn_crit", false);
const CFG_INI_BOOL print_routing_info("tavro_irtt_print_routing_info", false);
const CFG_INI_BOOL psyracad_verbose_debug("tavro_irtt_psyracad_verbose_debug", false);
const CFG_INI_BOOL relax_max_db("tavro_irtt_relax_maxDB", true);
const CFG_INI_INT reroute_edges_slack_range("irtt_reroute_edges_slack_range", 250);
const CFG_INI_BOOL individual_domains("tavro_irtt_individual_domains", false);
const CFG_INI_FLOAT rerouting_default_criticality("irtt_rerouting_default_criticality", 0.9);
const CFG_INI_FLOAT rerouting_max_fraction_connections("irtt_rerouting_max_fraction_connections", 0.1);
const CFG_INI_INT rerouting_max_number_connections("irtt_rerouting_max_number_connections", 40000);
const CFG_INI_FLOAT rerouting_min_fraction_connections("irtt_rerouting_min_fraction_connections", 0.1);
const CFG_INI_INT rerouting_min_number_connections("irtt_rerouting_min_number_connections", 100);
const CFG_INI_BOOL use_tcl_scripts("tdc_use_tcl_scripts", false);
const CFG_INI_INT slack_range("irtt_slack_range", 200);
// A negative value is a switch, not a slope: it selects the margin capped at twice the relaxation
// offset.
const CFG_INI_FLOAT slope_in_max_db_calc("tavro_irtt_slope_in_maxdb_calc", -1.0);
const CFG_INI_FLOAT update_base_fom_limit("irtt_update_base_fom_limit", 0.8);
const CFG_INI_BOOL use_cell_delays("irtt_use_cell_delays", true);
const CFG_INI_BOOL use_criticality("tavro_irtt_use_criticality", true);
const CFG_INI_BOOL use_fti_fom("tavro_irtt_use_fti_fom", false);
const CFG_INI_BOOL use_hydra_delays("tavro_irtt_use_hydra_delays", true);
const CFG_INI_BOOL use_min_delay_in_max_db_calc("tavro_irtt_use_min_delay_in_maxdb_calc", true);
// Changes the table behind the domain order and the raw merit, but not the worst slack stored in
// entry 0.
const CFG_INI_BOOL use_psyracad_slacks("tavro_irtt_use_psyracad_slacks", false);
const CFG_INI_BOOL use_stat_fom("tavro_irtt_use_stat_fom", false);
const CFG_INI_BOOL use_vpr_crit_to_find_reroute_arcs("tavro_irtt_use_vpr_crit_to_find_reroute_arcs", true);

}  // namespace IRTT_OPTION
