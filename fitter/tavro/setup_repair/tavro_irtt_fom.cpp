/*
 * Scores routing states in two independent ways. The raw score turns slack lists and a worst-slack
 * table into a sum of squared deficits per clock domain; such a table can serve as the base of a
 * later call, and two tables reduce to one mean ratio. The statistical score bisects, per domain,
 * for the frequency with an even chance of meeting timing, with the log-probability function as
 * its test. No state is kept between calls, so the one order to respect is that a base is measured
 * before it is compared against.
 */
#include "setup_repair/tavro_irtt_fom.h"

#include "ccl/ccl_msg.h"
#include "frame/tavro_component_source.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"

#include <cmath>
#include <limits>

#define IRTT_FOM_ASSERT(condition, text) \
    do {                                 \
        if (!(condition)) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, text); \
    } while (false)

namespace {

// The largest deficit whose square fits in 64 bits.
constexpr int64_t MAX_SQUARED_DEFICIT = 3037000499;

// The sum plus the squared deficit (negative), saturated at INT64_MAX: 32-bit slacks far apart
// square past 64 bits only at the extremes.
int64_t add_squared_deficit(int64_t sum, int64_t deficit) {
    // Callers pass negative deficits. The range is tested before multiplying because signed
    // overflow is undefined: 3037000499 squared is just below INT64_MAX, the next integer's square
    // is above it.
    if (-deficit > MAX_SQUARED_DEFICIT) return INT64_MAX;
    const int64_t square = deficit * deficit;
    return sum > INT64_MAX - square ? INT64_MAX : sum + square;
}

}  // namespace

IRTT_FOM_TABLE irtt_raw_fom_per_domain(const IRTT_SLACK_LISTS& slack_lists, const IRTT_WNS_TABLE& wns,
                                       const IRTT_FOM_TABLE& base, int slack_range) {
    irtt_verbose_debug("%s", IRTT_TEXT::RAW_FOM_START);
    IRTT_FOM_TABLE result;
    // Seeding from the worst-slack table keeps a domain without a slack list in the result, with
    // raw 0.
    for (const auto& entry : wns) result[entry.key] = IRTT_RAW_FOM{entry.value, 0};

    for (const auto& [domain, slacks] : slack_lists) {
        IRTT_RAW_FOM& fom = result[domain];
        int base_wns = fom.worst_slack;
        // With a base, the threshold starts from the base's worst slack, so both states are
        // measured against the same line. A domain the base lacks is measured from 0.
        if (!base.empty()) {
            const auto found = base.find(domain);
            base_wns = found == base.end() ? 0 : found->value.worst_slack;
        }
        irtt_verbose_debug(IRTT_TEXT::RAW_FOM_DOMAIN, base.size(), domain.first, domain.second, base_wns,
                           fom.worst_slack);
        // Deficits below the threshold, in 64 bits: a slack 46 ns below it squares past 32 bits.
        const int64_t threshold = int64_t(base_wns) + slack_range;
        // With a base worst slack of -300 and a range of 100 the threshold is -200: slacks -300,
        // -250 and -100 add 100² + 50² + nothing = 12500.
        for (int slack : slacks) {
            const int64_t deficit = int64_t(slack) - threshold;
            if (deficit < 0) fom.raw = add_squared_deficit(fom.raw, deficit);
        }
        int64_t base_raw = fom.raw;
        if (!base.empty()) {
            const auto found = base.find(domain);
            base_raw = found == base.end() ? 0 : found->value.raw;
        }
        irtt_verbose_debug(IRTT_TEXT::RAW_FOM_VALUES, domain.first, domain.second, base_wns, fom.worst_slack,
                           static_cast<long long>(base_raw), static_cast<long long>(fom.raw));
    }
    return result;
}

float irtt_raw_fom_ratio(int64_t new_raw, int64_t base_raw) {
    // Zero is handled before dividing, since 0 / 0 would give NaN and spoil the mean over the
    // domains.
    if (base_raw == 0) return new_raw == 0 ? 1.0f : std::numeric_limits<float>::infinity();
    return static_cast<float>(new_raw) / static_cast<float>(base_raw);
}

float irtt_raw_fom_total(const IRTT_FOM_TABLE& base, const IRTT_FOM_TABLE& latest) {
    irtt_verbose_debug("%s", IRTT_TEXT::FOM_START);
    float sum = 0.0f;
    int count = 0;
    for (const auto& [domain, base_fom] : base) {
        const auto found = latest.find(domain);
        IRTT_FOM_ASSERT(found != latest.end(), IRTT_TEXT::DOMAIN_NOT_MEASURED);
        const float ratio = irtt_raw_fom_ratio(found->value.raw, base_fom.raw);
        irtt_verbose_debug(IRTT_TEXT::FOM_DOMAIN, domain.first, domain.second, ratio);
        sum += ratio;
        ++count;
    }
    IRTT_FOM_ASSERT(count >= 1, IRTT_TEXT::NO_DOMAINS);
    const float total = sum / static_cast<float>(count);
    irtt_verbose_debug(IRTT_TEXT::FOM_TOTAL, total);
    return total;
}

double irtt_log_probability_of_meeting_timing(double required_hz, double trial_hz, const std::vector<int>& slacks,
                                              double sigma_s) {
    // Raising the frequency takes this much time from each arc. From 100 MHz to 125 MHz the period
    // falls from 10 ns to 8 ns, so an arc with 2000 ps of slack has z = 0, probability one half
    // and log -0.693. Adding the logs treats the arcs as independent.
    const double period_reduction = 1.0 / required_hz - 1.0 / trial_hz;
    double sum = 0.0;
    for (int slack : slacks) {
        const double z = (period_reduction - slack * 1e-12) / sigma_s;
        if (z > 2.0) {
            sum = -1000.0;
            continue;
        }
        // Beyond five sigma of margin the log is about -3e-7, too small to matter.
        if (z < -5.0) continue;
        sum += std::log(0.5 * (1.0 + std::erf(-z / std::sqrt(2.0))));
        // Each term is at most 0, so the sum cannot recover; -1 is already below log 0.5 = -0.693,
        // which settles the bisection's test.
        if (sum < -1.0) return -1000.0;
    }
    return sum;
}

double irtt_stat_fom(const IRTT_SLACK_LISTS& slack_lists, double sigma_ps, const std::function<int(int)>& period_ps) {
    const double sigma_s = sigma_ps * 1e-12;
    const double log_half = std::log(0.5);
    double product_med = 1.0;
    double product_wns = 1.0;
    int multiplied = 0;
    for (const auto& [domain, slacks] : slack_lists) {
        const int period = period_ps(domain.second);
        // An unknown or virtual clock has no period: its bisection would have no upper bound.
        if (period <= 0) {
            tavro_debug(IRTT_TEXT::CLOCK_WITHOUT_PERIOD, domain.second);
            continue;
        }
        const double required_hz = 1.0 / (period * 1e-12);
        const auto log_probability = [&](double hz) {
            return irtt_log_probability_of_meeting_timing(required_hz, hz, slacks, sigma_s);
        };
        double lo = 100000.0;
        double hi = 100.0 * required_hz;
        if (!(log_probability(lo) > log_half)) {
            // Reported, and the run goes on with the domains measured so far.
            MSG_INTERNAL_ERROR::report(IRTT_TEXT::PMIN_ABOVE_HALF, TAVRO_MODULE_TAG, TAVRO_IRTT_SOURCE, __LINE__);
            break;
        }
        // An empty slack list has log probability 0 at any frequency and ends here, so
        // slacks.front() below has an element.
        IRTT_FOM_ASSERT(log_half > log_probability(hi), IRTT_TEXT::PMAX_BELOW_HALF);
        // The answer stays between lo, which passes the test, and hi, which does not. The
        // geometric midpoint halves the ratio's logarithm: for 500 MHz required, hi / lo starts at
        // 500000 and needs about 24 steps.
        while (hi / lo > 1.000001) {
            const double mid = std::sqrt(hi * lo);
            (log_probability(mid) > log_half ? lo : hi) = mid;
        }
        const double median_hz = std::sqrt(hi * lo);
        int worst = slacks.front();
        for (int slack : slacks) worst = std::min(worst, slack);
        // A period of 2000 ps with a worst slack of -500 ps needs 2500 ps, which is 400 MHz.
        const double wns_hz = 1.0 / (1.0 / required_hz - worst * 1e-12);
        irtt_verbose_debug(IRTT_TEXT::REQ_FMAX, required_hz * 1e-6);
        irtt_verbose_debug(IRTT_TEXT::MED_FMAX, median_hz * 1e-6);
        irtt_verbose_debug(IRTT_TEXT::WNS_FMAX, wns_hz * 1e-6);
        product_med *= median_hz;
        product_wns *= wns_hz;
        ++multiplied;
    }
    // An empty table is an error, while a table whose domains were all passed over returns 0
    // below.
    IRTT_FOM_ASSERT(slack_lists.size() >= 1, IRTT_TEXT::NO_CLOCK_DOMAINS);
    if (multiplied == 0) return 0.0;
    const double geomean_med = std::pow(product_med, 1.0 / multiplied);
    const double geomean_wns = std::pow(product_wns, 1.0 / multiplied);
    irtt_verbose_debug(IRTT_TEXT::GEOMEAN_MED_FMAX, geomean_med * 1e-6);
    irtt_verbose_debug(IRTT_TEXT::GEOMEAN_WNS_FMAX, geomean_wns * 1e-6);
    return geomean_med * 1e-6;
}
