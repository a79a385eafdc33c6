// The pulse-width steps of the full variant: pmux groups, hold slacks before widening, widening
// and application, borrow collection, tightening and the hold check after opening. Placeholders
// (frame/tavro_placeholder.h) until they are built.
#include "frame/tavro_placeholder.h"
#include "late_fixes/tavro_tbff_autoborrow.h"

void TBFF_OPTIMIZATION_HV::find_pmux_groups() { tavro_not_built_yet("TBFF_OPTIMIZATION_HV::find_pmux_groups"); }

void TBFF_OPTIMIZATION_HV::collect_hold_slacks() { tavro_not_built_yet("TBFF_OPTIMIZATION_HV::collect_hold_slacks"); }

void TBFF_OPTIMIZATION_HV::widen_pulse_widths() { tavro_not_built_yet("TBFF_OPTIMIZATION_HV::widen_pulse_widths"); }

void TBFF_OPTIMIZATION_HV::apply_pulse_widths(std::vector<TBFF_REGISTER>& registers) {
    tavro_not_built_yet("TBFF_OPTIMIZATION_HV::apply_pulse_widths", std::to_string(registers.size()));
}

void TBFF_OPTIMIZATION_HV::collect_borrow_values() {
    tavro_not_built_yet("TBFF_OPTIMIZATION_HV::collect_borrow_values");
}

void TBFF_OPTIMIZATION_HV::tighten_pulse_widths() { tavro_not_built_yet("TBFF_OPTIMIZATION_HV::tighten_pulse_widths"); }

void TBFF_OPTIMIZATION_HV::check_hold_after_opening() {
    tavro_not_built_yet("TBFF_OPTIMIZATION_HV::check_hold_after_opening");
}
