#pragma once
// The figures of merit that compare routing states, as functions of their inputs alone.
//
// - Raw: per clock domain the sum of squared deficits of its arcs below the base worst slack plus
//   a range; the total is the mean over the base domains of new raw / base raw (lower is better,
//   1.0 = as good as the base).
// - Statistical: the geometric mean over the clock domains of the frequency at which a domain
//   meets timing with probability one half, each arc's slack taken as Gaussian (higher is better).
#include "setup_repair/tavro_irtt_records.h"

#include <functional>

// Debug texts of these functions are verbose: they appear under tavro_irtt_debug_level 1 or more.

// The raw figure of merit of every domain: W's domains start at (worst slack, 0); each arc of a
// list with slack below b + slack_range adds its squared deficit, b being the base table's worst
// slack of the domain (the domain's own, inserted as 0 when absent, while the base table is
// empty).
IRTT_FOM_TABLE irtt_raw_fom_per_domain(const IRTT_SLACK_LISTS& slack_lists, const IRTT_WNS_TABLE& wns,
                                       const IRTT_FOM_TABLE& base, int slack_range);

// The ratio of a domain: new / base, with 0 / 0 = 1.0 (the domain did not change) and x / 0 =
// +infinity for x > 0 (worse).
float irtt_raw_fom_ratio(int64_t new_raw, int64_t base_raw);

// The mean ratio over the base table's domains. A base domain missing from the new table, and an
// empty base table, are internal errors.
float irtt_raw_fom_total(const IRTT_FOM_TABLE& base, const IRTT_FOM_TABLE& latest);

// The log probability that every slack (ps) of a domain stays non-negative when its required
// frequency f_req is raised to f (Hz), sigma in seconds; -1000 once it is hopeless, 0 for an
// empty list.
double irtt_log_probability_of_meeting_timing(double required_hz, double trial_hz, const std::vector<int>& slacks,
                                              double sigma_s);

// The statistical figure of merit in MHz. `period_ps` gives a latch clock's period; a domain
// whose period is not positive is passed over with a debug line. The mean is taken over the
// domains that contributed; 0 when none did. An empty table is an internal error.
double irtt_stat_fom(const IRTT_SLACK_LISTS& slack_lists, double sigma_ps, const std::function<int(int)>& period_ps);
