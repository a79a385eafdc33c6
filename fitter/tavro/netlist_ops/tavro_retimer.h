#pragma once
// The retiming operations of the netlist operations: a class of static operations without data,
// exported with the module's interface. The operations come with the netlist operations; until
// then each is a placeholder (tavro_placeholder.h).
#include "tavro_exports.h"

class CMP_FACADE;
class FITCC_ENV;

class TAVRO_EXPORT TAVRO_RETIMER {
public:
    TAVRO_RETIMER() = default;
    TAVRO_RETIMER(const TAVRO_RETIMER&) = default;
    TAVRO_RETIMER(TAVRO_RETIMER&&) = default;
    // Nothing to assign: the class has no data.
    TAVRO_RETIMER& operator=(const TAVRO_RETIMER&);
    TAVRO_RETIMER& operator=(TAVRO_RETIMER&&);

    static bool force_depop_ffs_for_zipi(FITCC_ENV* env);
    static bool generate_surge_reg_restriction_report(FITCC_ENV* env);
    static bool dedicated_depop_repop_for_p2c2p_zipi(FITCC_ENV* env);
    static bool run_prefit_early_retiming_flow(FITCC_ENV* env);
    static bool depopulate_netlist_for_retiming_flow(CMP_FACADE* cmp, FITCC_ENV* env);
    // The repopulation after routing: user constraint overrides, the merge of zipi registers and
    // the netlist update for the depopulation.
    static void apply_user_constraint_overrides(FITCC_ENV* env);
    static void retimer_merge_zipis(FITCC_ENV* env);
    static bool retimer_prep_update_netlist_for_depopulation(bool flag, FITCC_ENV* env);
};
