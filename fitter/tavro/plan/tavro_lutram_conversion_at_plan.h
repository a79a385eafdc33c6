#pragma once
// The plan-stage LUTRAM conversion of the netlist operations (not built yet: its run is a
// placeholder that answers success).
class FITCC_ENV;

class TAVRO_LUTRAM_CONVERSION_AT_PLAN {
public:
    explicit TAVRO_LUTRAM_CONVERSION_AT_PLAN(FITCC_ENV*) {}
    bool run();
};
