// The hold repair's INI vocabulary (every key with its type and default, the values read once at
// load, the two checked readers), the key hash of the history tables and the runtime notice.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom_term.h"
#include "frame/tavro_module_load.h"
#include "hold_repair/tavro_spar_impl.h"
#include "hold_repair/tavro_spar_options.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The option tables are checked against the live option objects, so value() returns whatever is
// currently set. The defaults only match while no key of these tables has been given a value. Two
// keys that a later test sets, tavro_spar_max_setup_attempts and
// tavro_spar_tt_hold_slack_dist_coefficient, have rows here.
TEST(TavroSparOptions, EveryKeyWithItsTypeAndDefault) {
    using namespace SPAR_INI;
    // A row refers to the option instead of copying it, so name() and value() are asked of the
    // registered object when the loops run. The key is spelled out again as text, because it is
    // what users write in an INI file and must survive a rename of the variable.
    struct BOOL_ROW {
        const CFG_INI_BOOL& option;
        const char* key;
        bool value;
    };
    const BOOL_ROW bools[] = {
        {tavro_spar_halo_for_hold, "tavro_spar_halo_for_hold", false},
        {tavro_spar_fix_setup, "tavro_spar_fix_setup", true},
        {tavro_spar_early_exit_when_impossible, "tavro_spar_early_exit_when_impossible", false},
        {tavro_spar_ie_on_vcm_failure, "tavro_spar_ie_on_vcm_failure", false},
        {tavro_spar_disable_slalloc, "tavro_spar_disable_slalloc", false},
        {tavro_spar_use_hydra_delays, "tavro_spar_use_hydra_delays", false},
        {tavro_spar_amplify_lut_tearup, "tavro_spar_amplify_lut_tearup", false},
        {enable_shared_labline_downstream_ripup_HV, "enable_shared_labline_downstream_ripup_HV", false},
        {tavro_spar_enable_ista, "tavro_spar_enable_ista", true},
        {tavro_spar_adaptive_hold_guardband, "tavro_spar_adaptive_hold_guardband", true},
        {tavro_spar_scale_positive_slacks, "tavro_spar_scale_positive_slacks", false},
        {tavro_spar_add_wireluts_for_hold, "tavro_spar_add_wireluts_for_hold", false},
        {tavro_spar_use_delay_chain_for_hold_ob_dsp, "tavro_spar_use_delay_chain_for_hold_ob_dsp", true},
        {tavro_spar_use_delay_chain_for_hold_ob_ram, "tavro_spar_use_delay_chain_for_hold_ob_ram", true},
        {tavro_spar_tt, "tavro_spar_tt", false},
        {tavro_spar_tt_post_bsyn, "tavro_spar_tt_post_bsyn", false},
        {tavro_spar_tt_post_irspar, "tavro_spar_tt_post_irspar", false},
        {tavro_spar_tt_auto_ripup, "tavro_spar_tt_auto_ripup", true},
        {tavro_spar_tt_disable_slalloc, "tavro_spar_tt_disable_slalloc", true},
        {tavro_spar_tt_specify_reroute_range_num_conns, "tavro_spar_tt_specify_reroute_range_num_conns", true},
        {tavro_spar_tt_set_criticalities, "tavro_spar_tt_set_criticalities", true},
        {tavro_spar_tt_debug, "tavro_spar_tt_debug", false},
        {tavro_spar_tt_ie_after_debug, "tavro_spar_tt_ie_after_debug", false},
        {tavro_spar_debug, "tavro_spar_debug", false},
        {tavro_spar_debug_sta_slacks, "tavro_spar_debug_sta_slacks", false},
        {tavro_spar_dump_netlist, "tavro_spar_dump_netlist", false},
        {SPAR_INI::tavro_dump_slack_histogram, "tavro_dump_slack_histogram", false},
        {tavro_dump_tlp_slacks, "tavro_dump_tlp_slacks", false},
        {tavro_mindr_in_tlp_slacks, "tavro_mindr_in_tlp_slacks", false},
        {tavro_spar_dump_delay_correlation, "tavro_spar_dump_delay_correlation", false},
        {tavro_spar_print_hydra_min_delays, "tavro_spar_print_hydra_min_delays", false},
        {report_fmax_per_phase, "report_fmax_per_phase", false},
        {tavro_spar_report_fmax_per_iteration, "tavro_spar_report_fmax_per_iteration", false},
        {tavro_spar_force_dat_all_corners, "tavro_spar_force_dat_all_corners", false},
        {tavro_spar_force_sdc_read, "tavro_spar_force_sdc_read", false},
    };
    struct INT_ROW {
        const CFG_INI_INT& option;
        const char* key;
        int value;
    };
    const INT_ROW ints[] = {
        {tavro_spar_num_iter, "tavro_spar_num_iter", 10},
        {tavro_spar_max_arcs_per_iter, "tavro_spar_max_arcs_per_iter", 65536},
        {tavro_spar_min_hold_failure, "tavro_spar_min_hold_failure", 0},
        {tavro_spar_max_hold_failure, "tavro_spar_max_hold_failure", 5000},
        {tavro_spar_hold_crit_slack, "tavro_spar_hold_crit_slack", 20},
        {tavro_spar_max_setup_attempts, "tavro_spar_max_setup_attempts", 3},
        {tavro_spar_setup_threshold, "tavro_spar_setup_threshold", 0},
        {tavro_spar_sta_hold_gb, "tavro_spar_sta_hold_gb", 0},
        {tavro_spar_hold_guardband_abs, "tavro_spar_hold_guardband_abs", 0},
        {tavro_spar_hold_guardband_abs_per_iter, "tavro_spar_hold_guardband_abs_per_iter", 50},
        {tavro_spar_first_guardband_iter, "tavro_spar_first_guardband_iter", 5},
        {tavro_spar_zero_delay_thresh, "tavro_spar_zero_delay_thresh", 5},
        {tavro_spar_wirelut_hold_failure_threshold, "tavro_spar_wirelut_hold_failure_threshold", 300},
        {tavro_spar_tt_num_iters, "tavro_spar_tt_num_iters", 3},
        {tavro_spar_tt_setup_range, "tavro_spar_tt_setup_range", 25},
        {tavro_spar_tt_dont_fix_setup, "tavro_spar_tt_dont_fix_setup", 500},
        {tavro_spar_tt_setup_constraint_constant, "tavro_spar_tt_setup_constraint_constant", 100},
        {tavro_spar_tt_setup_relaxation_limit, "tavro_spar_tt_setup_relaxation_limit", 300},
        {tavro_spar_num_large_failing_conn_to_display, "tavro_spar_num_large_failing_conn_to_display", 10},
        {tavro_spar_num_non_reroutable_conn_to_display, "tavro_spar_num_non_reroutable_conn_to_display", 10},
    };
    // Values are compared exactly, without a tolerance. That works because 1.0 and 2.0 have exact
    // binary forms. A default such as 0.1 would differ between float and double.
    struct FLOAT_ROW {
        const CFG_INI_FLOAT& option;
        const char* key;
        double value;
    };
    const FLOAT_ROW floats[] = {
        {tavro_spar_hold_guardband_frac, "tavro_spar_hold_guardband_frac", 1.0},
        {tavro_spar_tt_normalized_slack_budget_coef, "tavro_spar_tt_normalized_slack_budget_coef", 1.0},
        {tavro_spar_tt_hold_slack_dist_coefficient, "tavro_spar_tt_hold_slack_dist_coefficient", 2.0},
    };
    // The expectations do not stop the loop, so one run lists every wrong row. The key is added to
    // the value check because a bare true or false would not tell which row failed.
    for (const BOOL_ROW& row : bools) {
        EXPECT_STREQ(row.option.name(), row.key);
        EXPECT_EQ(row.option.value(), row.value) << row.key;
    }
    for (const INT_ROW& row : ints) {
        EXPECT_STREQ(row.option.name(), row.key);
        EXPECT_EQ(row.option.value(), row.value) << row.key;
    }
    for (const FLOAT_ROW& row : floats) {
        EXPECT_STREQ(row.option.name(), row.key);
        EXPECT_EQ(row.option.value(), row.value) << row.key;
    }
    // The one string option fits none of the three row types, so it is checked by hand and enters
    // the total below as the extra 1.
    EXPECT_STREQ(tavro_spar_debug_sta_slacks_prefix.name(), "tavro_spar_debug_sta_slacks_prefix");
    EXPECT_EQ(tavro_spar_debug_sta_slacks_prefix.value(), "");
    // 35 bool, 20 int and 3 float rows plus the string option make 59. The sum counts rows in this
    // test, so adding or removing a row means changing the number too.
    EXPECT_EQ(std::size(bools) + std::size(ints) + std::size(floats) + 1, 59u) << "every key of the vocabulary";
}

TEST(TavroSparOptions, SlackAllocationValuesAreReadAtLoadOnly) {
    const TAVRO_SLACK_ALLOC_OPTIONS& defaults = tavro_slack_alloc_options();
    EXPECT_FALSE(defaults.debug);
    EXPECT_EQ(defaults.dual_critical_slack_threshold, 100);
    EXPECT_FALSE(defaults.dump_connected_component);
    EXPECT_TRUE(defaults.ie_on_slack_discontinuity);
    EXPECT_TRUE(defaults.proportional);

    // Each new value differs from the default checked above, for example 7 against 100, so a
    // reload that reads the keys cannot be confused with one that keeps the old values.
    cfg_set_on("tavro_spar_debug_slalloc");
    cfg_set_int_value("tavro_spar_slalloc_dual_critical_slack_threshold", 7);
    cfg_set_off("tavro_spar_proportional_slalloc");
    EXPECT_FALSE(tavro_slack_alloc_options().debug) << "set after load";
    EXPECT_EQ(tavro_slack_alloc_options().dual_critical_slack_threshold, 100);

    // Loading the module is what copies the keys into the options, so it is unloaded and loaded
    // again with the new values still set.
    tavro_unload_module();
    tavro_load_module();
    // The accessor is called afresh instead of reading the earlier reference, so the check does
    // not depend on the reload refilling the same object.
    EXPECT_TRUE(tavro_slack_alloc_options().debug);
    EXPECT_EQ(tavro_slack_alloc_options().dual_critical_slack_threshold, 7);
    EXPECT_FALSE(tavro_slack_alloc_options().proportional);
}

TEST(TavroSparOptions, CheckedReadersKeepTheirValuesInRange) {
    // The readers' warnings are looked up in the debug text, so debug messages must be on before
    // the first read, and older lines are dropped so that a match comes from this test.
    cfg_set_on("debug_msg");
    msg_clear_debug_lines();
    // Out-of-range attempts go to the nearest end of 0 .. 255. The pairs tell this from cutting
    // the number down to a byte, which would turn 256 into 0, 300 into 44 and -1 into 255.
    const std::pair<int, int> attempts[] = {{3, 3}, {255, 255}, {256, 255}, {300, 255}, {-1, 0}};
    for (const auto& [set, expected] : attempts) {
        cfg_set_int_value("tavro_spar_max_setup_attempts", set);
        EXPECT_EQ(spar_max_setup_attempts(), expected) << set;
    }
    EXPECT_NE(debug_text().find("tavro_spar_max_setup_attempts 256 is outside 0 .. 255: 255 is used"), std::string::npos)
        << debug_text();
    // Here a bad value is replaced by the default 2 and not moved to the nearest limit. Zero
    // itself is refused, while 0.5 passes unchanged, so any lower limit lies between them.
    const std::pair<const char*, float> coefficients[] = {{"0", 2.0f}, {"-1", 2.0f}, {"0.5", 0.5f}};
    for (const auto& [set, expected] : coefficients) {
        cfg_set_value("tavro_spar_tt_hold_slack_dist_coefficient", set);
        EXPECT_EQ(spar_tt_hold_slack_dist_coefficient(), expected) << set;
    }
    EXPECT_NE(debug_text().find("tavro_spar_tt_hold_slack_dist_coefficient -1 is not above 0: 2 is used"),
              std::string::npos)
        << debug_text();
}

TEST(TavroSparHistoryKey, HashStartsTheProbeWhereTheTableRuleSays) {
    // The three numbers are repeated beside the port, so the expected hash is computed without
    // reading the port's own fields.
    struct CASE {
        CDB_ATOM_LOGICAL_PORT port;
        uint32_t atom, port_symbol, literal;
    };
    // All zeros leave only the added constant. The last case has numbers above the signed 32-bit
    // range, so its products wrap around and a signed calculation would show up.
    const CASE cases[] = {{{0, 0, 0}, 0, 0, 0}, {{7, 20, 3}, 7, 20, 3}, {{4000000000u, 0x80000005u, 65535}, 4000000000u, 0x80000005u, 65535}};
    for (const CASE& c : cases) {
        // For 7, 20, 3: 7 * 257 + 20 = 1819, 1819 * 257 + 3 = 467486, times 37 is 17296982, and
        // with the constant 1051028267. Its low three bits are 3, which is the slot for a capacity
        // of 4 or 8. Unsigned arithmetic makes any overflow wrap modulo 2^32.
        const uint32_t expected = ((c.atom * 257u + c.port_symbol) * 257u + c.literal) * 37u + 1033731285u;
        // The expected number already includes the factor 37, so the hash is multiplied before
        // comparing. As 37 is odd, equal products in 32-bit arithmetic mean equal hashes.
        EXPECT_EQ(KTL_OPS<CDB_ATOM_LOGICAL_PORT>::hash(c.port) * 37u, expected) << c.atom;
        // A new, empty table for each case has no occupied slot to step over, so find_slot returns
        // the place where the probe starts.
        SPAR_HISTORY_TABLE table(4);
        // The mask equals a remainder only for a capacity that is a power of two. The capacity is
        // asked of the table and not assumed to be the 4 passed in.
        EXPECT_EQ(table.find_slot(c.port), expected & (table.capacity() - 1)) << c.atom;
    }
}

// The notice: nothing in the first hour, then one message per check that has passed the next
// whole hour, which advances the hours reported to the hours elapsed.
TEST(TavroSparRuntime, OneNoticePerHourPassedAtACheck) {
    double now = 0;
    // The fake clock goes in before the stopwatch is made, so elapsed time counts from 0 and a
    // check at 3601 means 3601 seconds.
    gen_set_clock([&now] { return now; });
    msg_get_default_report()->clear();
    GEN_STOPWATCH watch(true, 7);
    int hours = 0;
    // Counts all runtime notices since the report was cleared, so the numbers in the table below
    // are running totals.
    auto notices = [] {
        int count = 0;
        for (const MSG_RECORD& record : msg_get_default_report()->records()) count += record.id_name == "ITAVRO_IRSPAR_RUNTIME";
        return count;
    };
    // A notice needs more than (hours + 1) * 3600 seconds: 3600 gives none, 3601 the first. At
    // 11100 seconds with 1 hour reported, two more hours have passed, yet a single notice comes
    // and hours jumps to 3. The next is then due after 14400.
    const struct {
        double seconds;
        int notices, hours;
    } checks[] = {{59 * 60, 0, 0}, {3600, 0, 0}, {3601, 1, 1}, {2 * 3600, 1, 1}, {3 * 3600 + 5 * 60, 2, 3}, {4 * 3600, 2, 3}, {4 * 3600 + 1, 3, 4}};
    for (const auto& check : checks) {
        now = check.seconds;
        // The call updates hours, which carries over from row to row, so the rows must stay in
        // order of rising time.
        report_irspar_runtime(watch, hours);
        EXPECT_EQ(notices(), check.notices) << check.seconds;
        EXPECT_EQ(hours, check.hours) << check.seconds;
    }
    // The installed clock refers to the local variable now, so it has to be replaced before this
    // test returns.
    gen_set_clock({});
}

}  // namespace
