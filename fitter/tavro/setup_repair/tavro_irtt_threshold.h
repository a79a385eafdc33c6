#pragma once
// The criticality threshold of the timing tamer's selection by criticality: from the
// criticalities of every candidate connection, the value at or above which a connection is
// re-routed. Pure: the settings come in, nothing is printed.
#include <vector>

struct IRTT_THRESHOLD_SETTINGS {
    float default_criticality = 0.9f;  // re-route everything at or above it ...
    float max_fraction = 0.1f;         // ... unless the top fraction already lies above it
    float min_fraction = 0.1f;         // share of max_fraction re-routed at least
    int min_number = 100;              // connections re-routed at least
    int max_number = 40000;            // cap on the upper fraction (or, with the flag, on the result)
    bool cap_after_finding = false;    // apply max_number after the threshold is found

    // The values of the INI options (single precision for the fractions).
    static IRTT_THRESHOLD_SETTINGS from_ini();
};

// The threshold; 1.0 for no criticality or an empty upper fraction. Every position taken from
// the fractions is clamped into the list, so a position before the first element takes the
// smallest criticality (every candidate is chosen). Reorders `criticalities` (partially: only
// the positions needed are selected, each in linear time).
float irtt_criticality_threshold(std::vector<float>& criticalities, const IRTT_THRESHOLD_SETTINGS& settings);
