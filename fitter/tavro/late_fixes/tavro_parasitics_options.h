#pragma once
// The INI options of one parasitic hold-fix call, read in one go at its start.
#include <string>

struct TAVRO_PARASITICS_OPTIONS {
    bool verbose = false;
    int voltage_selector = -1;  // -2: every voltage, -1: the default models' voltages, else mV
    int vid_slow_cold = 1;
    int vid_slow_hot = 1;
    bool serialize_corners = false;
    bool within_partition_only = false;
    bool entire_wire_in_region = false;
    bool force_fixing = false;
    bool debug = false;
    int worst_slack_ps = -200;
    int max_failures = 400;
    int slices = 8;
    int sensitive_slack_ps = 200;
    bool incremental_u2b2 = true;
    bool incremental_dat = true;
    bool prevent_fanout_assert = false;
};

// Reads the options. The voltage selector becomes -2 when every corner is asked for or vid
// slow-cold corners are analysed. The slice count is kept within [1, hardware threads], and the
// serialized corner mode declares the atom netlist modified in place of the incremental delay
// annotation, which cannot follow corners written to disk; each adjustment prints a debug line.
TAVRO_PARASITICS_OPTIONS tavro_read_parasitics_options();
