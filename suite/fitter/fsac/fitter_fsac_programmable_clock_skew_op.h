#pragma once
// The programmable clock-skew operation; its construction, work and destruction are recorded in
// the call journal, and work answers from the script (success by default).
class FITCC_ENV;

class FSAC_PROGRAMMABLE_CLOCK_SKEW_OP {
public:
    explicit FSAC_PROGRAMMABLE_CLOCK_SKEW_OP(FITCC_ENV* env);
    ~FSAC_PROGRAMMABLE_CLOCK_SKEW_OP();
    FSAC_PROGRAMMABLE_CLOCK_SKEW_OP(const FSAC_PROGRAMMABLE_CLOCK_SKEW_OP&) = delete;
    FSAC_PROGRAMMABLE_CLOCK_SKEW_OP& operator=(const FSAC_PROGRAMMABLE_CLOCK_SKEW_OP&) = delete;
    bool work(int operation_type);
};
