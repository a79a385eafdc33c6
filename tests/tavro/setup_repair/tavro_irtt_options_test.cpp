// The timing tamer's option objects: every name with its type and default under an empty INI.
#include "hold_repair/tavro_ir_shared_options.h"
#include "setup_repair/tavro_irtt_options.h"

#include <gtest/gtest.h>

namespace {

namespace O = IRTT_OPTION;
namespace S = IR_SHARED_OPTION;

// Checks each option object against a literal name and default, in one table per value type. The
// defaults show only while no INI value overrides them, so the test sets none.
TEST(TavroIrttOptions, EveryOptionHasItsNameAndDefault) {
    // The option is held by reference, so the check reads the real option object and not a copy.
    // The struct itself can still be copied, which filling a vector from a braced list requires.
    struct BOOL_CASE {
        const CFG_INI_BOOL& option;
        const char* name;
        bool value;
    };
    // Names are written out in full because their prefixes follow no single pattern: tavro_irtt_,
    // irtt_, tavro_, tdc_ or none, as in report_fmax_per_phase. Some also keep capitals, as in
    // maxDB. An INI file refers to an option by this text, so a changed spelling would leave
    // existing settings without effect.
    for (const BOOL_CASE& c : std::vector<BOOL_CASE>{
             {O::allocate_slacks, "tavro_irtt_allocate_slacks", false},
             {O::allow_autonomous_ripup, "irtt_allow_autonomous_ripup", true},
             {O::allow_manual_ripup, "irtt_allow_manual_ripup", false},
             {O::always_commit, "irtt_always_commit", false},
             {O::use_vcm_racad, "tavro_irtt_use_vcm_racad", true},
             {O::cap_num_connections_after_finding_crit, "tavro_irtt_cap_num_connections_after_finding_crit", false},
             {S::dump_slack_histogram, "tavro_dump_slack_histogram", false},
             {O::dump_iterm_tlp_map, "tavro_dump_iterm_tlp_map", false},
             {S::dump_tlp_slacks, "tavro_dump_tlp_slacks", false},
             {O::early_exit_on_fom, "tavro_irtt_early_exit_on_fom", true},
             {O::find_criticality_limit, "tavro_irtt_find_criticality_limit", true},
             {O::dump_netlist, "tavro_irtt_dump_netlist", false},
             {S::report_fmax_per_phase, "report_fmax_per_phase", false},
             {S::mindr_in_tlp_slacks, "tavro_mindr_in_tlp_slacks", false},
             {O::perform_correlation_analysis, "tavro_irtt_perform_correlation_analysis", false},
             {O::post_zipi_real_max_db, "tavro_irtt_post_zipi_real_maxDB", false},
             {O::print_all_conn_crit, "tavro_irtt_print_all_conn_crit", false},
             {O::print_routing_info, "tavro_irtt_print_routing_info", false},
             {O::psyracad_verbose_debug, "tavro_irtt_psyracad_verbose_debug", false},
             {O::relax_max_db, "tavro_irtt_relax_maxDB", true},
             {O::individual_domains, "tavro_irtt_individual_domains", false},
             {O::use_tcl_scripts, "tdc_use_tcl_scripts", false},
             {O::use_cell_delays, "irtt_use_cell_delays", true},
             {O::use_criticality, "tavro_irtt_use_criticality", true},
             {O::use_fti_fom, "tavro_irtt_use_fti_fom", false},
             {O::use_hydra_delays, "tavro_irtt_use_hydra_delays", true},
             {O::use_min_delay_in_max_db_calc, "tavro_irtt_use_min_delay_in_maxdb_calc", true},
             {O::use_psyracad_slacks, "tavro_irtt_use_psyracad_slacks", false},
             {O::use_stat_fom, "tavro_irtt_use_stat_fom", false},
             {O::use_vpr_crit_to_find_reroute_arcs, "tavro_irtt_use_vpr_crit_to_find_reroute_arcs", true},
         }) {
        // One loop body serves the whole table, so a failure would give only this line. The trace
        // adds the name of the row.
        SCOPED_TRACE(c.name);
        // Compares the characters. EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(c.option.name(), c.name);
        EXPECT_EQ(c.option.value(), c.value);
    }

    struct INT_CASE {
        const CFG_INI_INT& option;
        const char* name;
        int value;
    };
    // Other tests can depend on these numbers: the raw figure-of-merit tests repeat the
    // slack_range default as their own constant 200, so a change here has to be made there as
    // well.
    for (const INT_CASE& c : std::vector<INT_CASE>{
             {O::crit_filter_func, "tavro_irtt_crit_filter_func", 3},
             {O::debug_level, "tavro_irtt_debug_level", 0},
             {O::manual_ripup_node_gid, "irtt_manual_ripup_node_gid", -1},
             {O::max_db_offset, "irtt_maxDB_offset", 100},
             {O::max_db_relaxation_offset, "tavro_irtt_maxDB_relaxation_offset", 100},
             {O::mindr_delay_offset, "irtt_mindr_delay_offset", 10},
             {O::number_of_iterations, "irtt_number_of_iterations", 2},
             {O::post_zipi_strict_max_db, "tavro_irtt_post_zipi_strict_maxDB", 100},
             {O::reroute_edges_slack_range, "irtt_reroute_edges_slack_range", 250},
             {O::rerouting_max_number_connections, "irtt_rerouting_max_number_connections", 40000},
             {O::rerouting_min_number_connections, "irtt_rerouting_min_number_connections", 100},
             {O::slack_range, "irtt_slack_range", 200},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.option.name(), c.name);
        EXPECT_EQ(c.option.value(), c.value);
    }

    // Expected values are single precision, which matters for the comparison at the end of the
    // loop.
    struct FLOAT_CASE {
        const CFG_INI_FLOAT& option;
        const char* name;
        float value;
    };
    // Of these defaults only -1.0 is exact in binary; 0.9, 0.2, 0.1 and 0.8 are rounded to the
    // nearest float.
    for (const FLOAT_CASE& c : std::vector<FLOAT_CASE>{
             {O::crit_filter_func_ceil, "tavro_irtt_crit_filter_func_ceil", 0.9f},
             {O::crit_filter_func_floor, "tavro_irtt_crit_filter_func_floor", 0.2f},
             {O::rerouting_default_criticality, "irtt_rerouting_default_criticality", 0.9f},
             {O::rerouting_max_fraction_connections, "irtt_rerouting_max_fraction_connections", 0.1f},
             {O::rerouting_min_fraction_connections, "irtt_rerouting_min_fraction_connections", 0.1f},
             {O::slope_in_max_db_calc, "tavro_irtt_slope_in_maxdb_calc", -1.0f},
             {O::update_base_fom_limit, "irtt_update_base_fom_limit", 0.8f},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.option.name(), c.name);
        // The cast brings both sides to single precision before an exact comparison. Were the
        // value a double, 0.9 would differ from 0.9f, which is about 0.89999998, and the check
        // would fail on rounding alone.
        EXPECT_EQ(static_cast<float>(c.option.value()), c.value);
    }

    // The sigma has no option object to query. Its name and default are separate constants, so
    // they are checked directly and not through a table.
    EXPECT_STREQ(O::STAT_FOM_SIGMA, "tavro_irtt_stat_fom_sigma");
    // 60 is exact in binary, so plain equality works without a cast. The statistical
    // figure-of-merit tests pass the same 60.0 by hand.
    EXPECT_EQ(O::STAT_FOM_SIGMA_DEFAULT, 60.0);
}

}  // namespace
