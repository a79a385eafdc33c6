#pragma once
// The option objects of the timing tamer, created with their defaults when the module is loaded.
// Every use reads the INI store. The four keys it shares with the hold repair are in
// hold_repair/tavro_ir_shared_options.h.
#include "ccl/ccl_cfg_ini.h"
#include "frame/tavro_debug.h"

namespace IRTT_OPTION {

extern const CFG_INI_BOOL allocate_slacks;
extern const CFG_INI_BOOL allow_autonomous_ripup;
extern const CFG_INI_BOOL allow_manual_ripup;
extern const CFG_INI_BOOL always_commit;
extern const CFG_INI_BOOL use_vcm_racad;
extern const CFG_INI_BOOL cap_num_connections_after_finding_crit;
extern const CFG_INI_INT crit_filter_func;
extern const CFG_INI_FLOAT crit_filter_func_ceil;
extern const CFG_INI_FLOAT crit_filter_func_floor;
extern const CFG_INI_BOOL dump_iterm_tlp_map;
extern const CFG_INI_BOOL early_exit_on_fom;
extern const CFG_INI_BOOL find_criticality_limit;
extern const CFG_INI_INT debug_level;
extern const CFG_INI_BOOL dump_netlist;
extern const CFG_INI_INT manual_ripup_node_gid;
extern const CFG_INI_INT max_db_offset;
extern const CFG_INI_INT max_db_relaxation_offset;
extern const CFG_INI_INT mindr_delay_offset;
extern const CFG_INI_INT number_of_iterations;
extern const CFG_INI_BOOL perform_correlation_analysis;
extern const CFG_INI_INT post_zipi_strict_max_db;
extern const CFG_INI_BOOL post_zipi_real_max_db;  // declared only: nothing reads it
extern const CFG_INI_BOOL print_all_conn_crit;
extern const CFG_INI_BOOL print_routing_info;
extern const CFG_INI_BOOL psyracad_verbose_debug;
extern const CFG_INI_BOOL relax_max_db;
extern const CFG_INI_INT reroute_edges_slack_range;
extern const CFG_INI_BOOL individual_domains;
extern const CFG_INI_FLOAT rerouting_default_criticality;
extern const CFG_INI_FLOAT rerouting_max_fraction_connections;
extern const CFG_INI_INT rerouting_max_number_connections;
extern const CFG_INI_FLOAT rerouting_min_fraction_connections;
extern const CFG_INI_INT rerouting_min_number_connections;
extern const CFG_INI_BOOL use_tcl_scripts;
extern const CFG_INI_INT slack_range;
extern const CFG_INI_FLOAT slope_in_max_db_calc;
extern const CFG_INI_FLOAT update_base_fom_limit;
extern const CFG_INI_BOOL use_cell_delays;
extern const CFG_INI_BOOL use_criticality;
extern const CFG_INI_BOOL use_fti_fom;
extern const CFG_INI_BOOL use_hydra_delays;
extern const CFG_INI_BOOL use_min_delay_in_max_db_calc;
extern const CFG_INI_BOOL use_psyracad_slacks;
extern const CFG_INI_BOOL use_stat_fom;
extern const CFG_INI_BOOL use_vpr_crit_to_find_reroute_arcs;

// Read by name at every statistical figure of merit (no option object).
inline constexpr const char* STAT_FOM_SIGMA = "tavro_irtt_stat_fom_sigma";
inline constexpr double STAT_FOM_SIGMA_DEFAULT = 60.0;

// Debug texts of level 1 appear when tavro_irtt_debug_level is 1 or more.
inline bool verbose() { return debug_level.value() >= 1; }

}  // namespace IRTT_OPTION

// A debug text of level 1: formatted and posted at level 2 only under tavro_irtt_debug_level 1
// or more.
template <typename... ARGS>
void irtt_verbose_debug(const char* format, const ARGS&... args) {
    if (IRTT_OPTION::verbose()) tavro_debug(format, args...);
}
