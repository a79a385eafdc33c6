#pragma once
// The criticality filter of the re-route: maps a connection's criticality into the band the
// router is given, by one of four functions chosen in the INI.
struct IRTT_CRIT_FILTER {
    int function = 3;     // 0 cube root, 1 logistic, 2 linear, 3 clamp; any other: unchanged
    float ceiling = 0.9f;
    float floor = 0.2f;

    static IRTT_CRIT_FILTER from_ini();
};

// 0: ceiling * cbrt(x); 1: floor + (ceiling - floor) / (1 + e^(-16 (x - 0.8))); 2: floor +
// (ceiling - floor) x; 3: x capped at the ceiling, then raised to the floor.
float irtt_filter_criticality(float x, const IRTT_CRIT_FILTER& filter);
