#pragma once
// The module-wide options of periphery-core transfer placement: window guardbands, grouping
// granularities and the solver's effort. Read once when the module is loaded; later changes of
// the INI values do not reach a loaded module.
struct TAVRO_P2C_OPTIONS {
    int p2c_window_absolute_guardband_min;  // ps
    int p2c_window_absolute_guardband_max;
    int c2p_window_absolute_guardband_min;
    int c2p_window_absolute_guardband_max;
    float windows_relative_guardband_min;  // fraction: the percentage / 100
    float windows_relative_guardband_max;
    int grouping_granularity_small;  // ps, at least 1
    int grouping_granularity_large;
    int effort_level;  // tough-set passes per group
};

// The values read at load.
const TAVRO_P2C_OPTIONS& tavro_p2c_options();
// Reads the INI values now. A granularity below 1 takes its default (with a debug line).
TAVRO_P2C_OPTIONS tavro_read_p2c_options();
