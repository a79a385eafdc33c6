/*
 * Reads the hold-fix settings from the INI configuration into one record and then reconciles those
 * that depend on each other. The adjustments run after the reads and override even explicitly
 * configured values, so callers should use the returned record instead of asking the configuration
 * again.
 */
#include "late_fixes/tavro_parasitics_options.h"

#include "ccl/ccl_cfg_ini.h"
#include "frame/tavro_debug.h"

#include <algorithm>
#include <thread>

namespace {

// hardware_concurrency may return 0 when the count is unknown; the floor of 1 also keeps the
// clamp's upper bound from falling below its lower one.
int hold_fix_hardware_threads() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

}  // namespace

TAVRO_PARASITICS_OPTIONS tavro_read_parasitics_options() {
    TAVRO_PARASITICS_OPTIONS o;
    o.verbose = cfg_is_on("route_fixup_flow_verbose", false);
    o.voltage_selector = cfg_get_int_value("route_fixup_flow_analyze_voltage", -1);
    o.vid_slow_cold = cfg_get_int_value("route_fixup_flow_analyze_vid_corners_slow_cold", 1);
    o.vid_slow_hot = cfg_get_int_value("route_fixup_flow_analyze_vid_corners_slow_hot", 1);
    o.serialize_corners = cfg_is_on("parasitic_fixup_serialize_tdb_corners", false);
    o.within_partition_only = cfg_is_on("hold_parasitics_fixing_routing_within_partition_only", false);
    o.entire_wire_in_region = cfg_is_on("hold_parasitics_check_entire_dangling_wire_in_region", false);
    o.force_fixing = cfg_is_on("force_hold_parasitics_fixing", false);
    o.debug = cfg_is_on("debug_parasitic_hold_fixup", false);
    const bool all_corners = cfg_is_on("route_fixup_analyze_all_corners", false);
    o.worst_slack_ps = cfg_get_int_value("route_fixup_flow_parasitics_worst_case_slack_to_fix", -200);
    // The default depends on serialize_corners, which therefore has to be read first. A configured
    // value replaces either default.
    o.max_failures = cfg_get_int_value("route_fixup_flow_parasitics_max_num_failures_to_fix", o.serialize_corners ? 200 : 400);
    o.slices = cfg_get_int_value("route_fixup_flow_parasitics_num_parallel_threads", 8);
    o.sensitive_slack_ps = cfg_get_int_value("route_fixup_flow_parasitics_sensitive_hold_slack_ps", 200);
    o.incremental_u2b2 = cfg_is_on("route_fixup_parasitics_run_incremental_u2b2", true);
    o.incremental_dat = cfg_is_on("route_fixup_parasitics_run_incremental_dat", true);
    o.prevent_fanout_assert = cfg_is_on("tavro_prevent_fanout_limit_check_assert");

    // Since vid_slow_cold defaults to 1, the selector ends as -2 unless that option is set to 0 or
    // less and all corners are off.
    if (all_corners || o.vid_slow_cold > 0) o.voltage_selector = -2;
    // On a machine with 4 threads, the default 8 becomes 4; a configured 0 becomes 1.
    const int slices = std::clamp(o.slices, 1, hold_fix_hardware_threads());
    if (slices != o.slices) {
        tavro_debug("Using %d search slices in place of %d.", slices, o.slices);
        o.slices = slices;
    }
    if (o.serialize_corners && o.incremental_dat) {
        tavro_debug("%s", "Serialized corners: the atom netlist is declared modified in place of incremental DAT.");
        o.incremental_dat = false;
    }
    return o;
}
