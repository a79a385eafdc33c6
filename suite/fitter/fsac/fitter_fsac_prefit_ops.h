#pragma once
// The family-support operations that change the netlist before a device is chosen: power-up
// levels of registers, the pre-fit netlist adjustment, global assignments and the conversion of
// metastable registers. Each records its work in the call journal and answers from its script
// (success by default).
class FITCC_ENV;

enum OPERATION_STEP : int { OPERATION_STEP_0 = 0 };

class FSAC_FF_POWER_UP_OP {
public:
    explicit FSAC_FF_POWER_UP_OP(FITCC_ENV*) {}
    bool work(OPERATION_STEP step);
};

class FSAC_PRE_FIT_NETLIST_ADJUST_OP {
public:
    explicit FSAC_PRE_FIT_NETLIST_ADJUST_OP(FITCC_ENV*) {}
    bool work();
};

class FSAC_GLOBAL_ASGN_OP {
public:
    explicit FSAC_GLOBAL_ASGN_OP(FITCC_ENV*) {}
    bool work();
};

class FSAC_METASTABLE_FF_CONVERSION_OP {
public:
    explicit FSAC_METASTABLE_FF_CONVERSION_OP(FITCC_ENV*) {}
    bool work();
};
