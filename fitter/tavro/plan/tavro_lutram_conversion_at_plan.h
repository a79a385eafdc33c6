#pragma once
// The plan-stage LUTRAM conversion: converts the LUTRAMs through the RAM packer (base family 52
// leaves that to RAM clustering in the place stage), optimises RAM power on base family 29 and
// applies a forced optimisation option to its RBLK RAMs.
class FITCC_ENV;

class TAVRO_LUTRAM_CONVERSION_AT_PLAN {
public:
    // Reads "tavro_perform_lutram_conversion_at_plan" (default on) at each construction.
    explicit TAVRO_LUTRAM_CONVERSION_AT_PLAN(FITCC_ENV* env);
    // False only when the conversion or the power optimisation fails; the forced option is
    // applied either way.
    bool run();

private:
    FITCC_ENV* m_env;
    bool m_perform;
};
