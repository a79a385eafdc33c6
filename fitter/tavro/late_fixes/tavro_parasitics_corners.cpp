/*
 * Chooses the timing corners for the hold fix and prepares and prints the analyser parameters. A
 * model has to pass the temperature and voltage tests before the vid rules are consulted, and the
 * chosen models are then listed twice in the same order. The functions keep no state and leave
 * their inputs unchanged.
 */
#include "late_fixes/tavro_parasitics_corners.h"

#include "frame/tavro_format.h"

bool tavro_corner_selected(const TDB_TIMING_MODEL& m, const TAVRO_CORNER_RULES& r) {
    const int v = m.get_voltage();
    const int t = m.get_temperature();
    if (t != r.default_slow.get_temperature() && t != r.default_fast.get_temperature()) return false;
    const bool default_voltage = v == r.default_slow.get_voltage() || v == r.default_fast.get_voltage();
    // A selector of 900 keeps only models at 900, -1 keeps the two default voltages, and -2 passes
    // both tests.
    if (r.voltage_selector >= 0 && v != r.voltage_selector) return false;
    if (r.voltage_selector == -1 && !default_voltage) return false;
    if (!r.vid) return true;
    // At a default voltage the only models dropped are those of type 0 that are neither default,
    // and only when vid_slow_cold is exactly 2.
    if (default_voltage)
        return !(r.vid_slow_cold == 2 && m != r.default_slow && m != r.default_fast && m.get_type() == 0);
    // Other voltages go by one switch each: vid_slow_hot for a nonzero type away from the fast
    // default's temperature, vid_slow_cold for the rest.
    if (m.get_type() != 0 && t != r.default_fast.get_temperature()) return r.vid_slow_hot != 0;
    return r.vid_slow_cold != 0;
}

std::vector<TDB_TIMING_MODEL> tavro_doubled_corner_list(const std::vector<TDB_TIMING_MODEL>& models,
                                                        const TAVRO_CORNER_RULES& rules) {
    std::vector<TDB_TIMING_MODEL> corners;
    for (const TDB_TIMING_MODEL& model : models)
        if (tavro_corner_selected(model, rules)) corners.push_back(model);
    // The count is fixed before the list grows, or the loop would never end. Models A, B become A,
    // B, A, B.
    const size_t n = corners.size();
    for (size_t i = 0; i < n; ++i) corners.push_back(corners[i]);
    return corners;
}

TDC_TAN_PARAMETERS tavro_hold_fix_tan_parameters(const TDC_TAN_PARAMETERS& analyser_block) {
    TDC_TAN_PARAMETERS p = analyser_block;
    p.analyse_removal = false;
    p.report_per_corner = false;
    p.clock_skew = true;
    p.ports_unconstrained = true;
    return p;
}

std::string tavro_tan_parameter_line(const TDC_TAN_PARAMETERS& p) {
    const auto& d = p.corner_derates;
    // Arguments must match the conversions in order and type; the bool flags are cast to int for
    // %d.
    return tavro_format("TAN Parameters: %d %d, %g %g, %d %d, %g %g, %g %g %g %g, %g %g %g %g, %g %g %g, %d, %g, "
                        "%d, %d, %d, %d, %d, %d, %d, %s\n",
                        p.setup_paths_reported, p.hold_paths_reported, p.setup_uncertainty_ps, p.hold_uncertainty_ps,
                        p.max_borrow_rounds, p.clock_count, p.data_derate, p.clock_derate, d[0], d[1], d[2], d[3], d[4],
                        d[5], d[6], d[7], d[8], d[9], d[10], p.corner_count, p.load_share, int(p.analyse_setup),
                        int(p.analyse_hold), int(p.analyse_recovery), int(p.analyse_removal), int(p.time_borrowing),
                        int(p.clock_skew), int(p.ports_unconstrained), p.name.empty() ? "None" : p.name.c_str());
}
