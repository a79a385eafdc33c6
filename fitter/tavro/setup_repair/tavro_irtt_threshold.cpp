#include "setup_repair/tavro_irtt_threshold.h"

#include "setup_repair/tavro_irtt_options.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

// Order statistics of a list, each found by nth_element inside the range that the positions
// selected before leave open, so that later selections only reorder what is still unordered.
class IRTT_ORDER_STATISTICS {
public:
    explicit IRTT_ORDER_STATISTICS(std::vector<float>& values) : m_values(values) {}

    // The value that a full ascending sort would put at the position (which must be in range).
    float at(size_t position) {
        const auto next = std::lower_bound(m_selected.begin(), m_selected.end(), position);
        if (next != m_selected.end() && *next == position) return m_values[position];
        const size_t first = next == m_selected.begin() ? 0 : *std::prev(next) + 1;
        const size_t last = next == m_selected.end() ? m_values.size() : *next;
        std::nth_element(m_values.begin() + std::ptrdiff_t(first), m_values.begin() + std::ptrdiff_t(position),
                         m_values.begin() + std::ptrdiff_t(last));
        m_selected.insert(next, position);
        return m_values[position];
    }

private:
    std::vector<float>& m_values;
    std::vector<size_t> m_selected;  // ascending
};

// trunc(position) clamped into [0, count - 1]; a negative (or NaN) position gives 0.
size_t clamp_position(float position, size_t count) {
    if (!(position > 0.0f)) return 0;
    if (position >= float(count - 1)) return count - 1;
    return size_t(position);
}
size_t clamp_position(int64_t position, size_t count) {
    if (position <= 0) return 0;
    return std::min(size_t(position), count - 1);
}

}  // namespace

IRTT_THRESHOLD_SETTINGS IRTT_THRESHOLD_SETTINGS::from_ini() {
    return {
        .default_criticality = float(IRTT_OPTION::rerouting_default_criticality.value()),
        .max_fraction = float(IRTT_OPTION::rerouting_max_fraction_connections.value()),
        .min_fraction = float(IRTT_OPTION::rerouting_min_fraction_connections.value()),
        .min_number = IRTT_OPTION::rerouting_min_number_connections.value(),
        .max_number = IRTT_OPTION::rerouting_max_number_connections.value(),
        .cap_after_finding = IRTT_OPTION::cap_num_connections_after_finding_crit.value(),
    };
}

float irtt_criticality_threshold(std::vector<float>& criticalities, const IRTT_THRESHOLD_SETTINGS& settings) {
    const size_t count = criticalities.size();
    if (count == 0) return 1.0f;
    const float n = float(count);

    // The upper fraction u is re-routed at most, the lower one l at least.
    float upper = settings.max_fraction;
    float lower = settings.min_fraction * settings.max_fraction;
    if (float(settings.min_number) > n * lower) {
        lower = float(settings.min_number) / n;
        upper = settings.min_fraction > 0.0f ? std::min(1.0f, lower / settings.min_fraction) : 1.0f;
    }
    if (!settings.cap_after_finding && n * upper > float(settings.max_number)) {
        upper = std::min(1.0f, float(settings.max_number) / n);
        lower = upper * settings.min_fraction;
    }
    if (upper == 0.0f) return 1.0f;

    IRTT_ORDER_STATISTICS sorted(criticalities);
    float threshold = sorted.at(clamp_position((1.0f - upper) * n, count));
    if (threshold <= settings.default_criticality) {
        const float lower_border = sorted.at(clamp_position(std::min((1.0f - lower) * n, n - 1.0f), count));
        threshold = std::min(lower_border, settings.default_criticality);
    }
    if (settings.cap_after_finding) {
        // N - k criticalities lie at or above the threshold, k its first sorted position (N - 1
        // when there is none).
        const auto at_or_above = std::count_if(criticalities.begin(), criticalities.end(),
                                               [threshold](float c) { return c >= threshold; });
        const int64_t chosen = at_or_above == 0 ? 1 : int64_t(at_or_above);
        if (chosen > settings.max_number)
            threshold = sorted.at(clamp_position(int64_t(count) - settings.max_number, count));
    }
    return threshold;
}
