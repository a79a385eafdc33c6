#include "netlist_ops/tavro_retimer.h"

#include "frame/tavro_placeholder.h"

TAVRO_RETIMER& TAVRO_RETIMER::operator=(const TAVRO_RETIMER&) { return *this; }
TAVRO_RETIMER& TAVRO_RETIMER::operator=(TAVRO_RETIMER&&) { return *this; }

bool TAVRO_RETIMER::force_depop_ffs_for_zipi(FITCC_ENV*) {
    return tavro_not_built_yet("TAVRO_RETIMER::force_depop_ffs_for_zipi");
}
bool TAVRO_RETIMER::generate_surge_reg_restriction_report(FITCC_ENV*) {
    return tavro_not_built_yet("TAVRO_RETIMER::generate_surge_reg_restriction_report");
}
bool TAVRO_RETIMER::dedicated_depop_repop_for_p2c2p_zipi(FITCC_ENV*) {
    return tavro_not_built_yet("TAVRO_RETIMER::dedicated_depop_repop_for_p2c2p_zipi");
}
bool TAVRO_RETIMER::run_prefit_early_retiming_flow(FITCC_ENV*) {
    return tavro_not_built_yet("TAVRO_RETIMER::run_prefit_early_retiming_flow");
}
bool TAVRO_RETIMER::depopulate_netlist_for_retiming_flow(CMP_FACADE*, FITCC_ENV*) {
    return tavro_not_built_yet("TAVRO_RETIMER::depopulate_netlist_for_retiming_flow");
}
void TAVRO_RETIMER::apply_user_constraint_overrides(FITCC_ENV*) {
    tavro_not_built_yet("TAVRO_RETIMER::apply_user_constraint_overrides");
}
void TAVRO_RETIMER::retimer_merge_zipis(FITCC_ENV*) { tavro_not_built_yet("TAVRO_RETIMER::retimer_merge_zipis"); }
bool TAVRO_RETIMER::retimer_prep_update_netlist_for_depopulation(bool flag, FITCC_ENV*) {
    return tavro_not_built_yet("TAVRO_RETIMER::retimer_prep_update_netlist_for_depopulation", tavro_flags_text({flag}));
}
