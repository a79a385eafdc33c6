/*
 * Holds the rules by which a run's states are scored and one of them is picked. The kind that
 * irtt_fom_kind reads from the options is a parameter of both the early exit and the choice of
 * entry, because it decides whether lower or higher is better.
 */
#include "setup_repair/tavro_irtt_convergence.h"

#include "frame/tavro_component_source.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"

#include <algorithm>
#include <tuple>

IRTT_FOM_KIND irtt_fom_kind() {
    if (IRTT_OPTION::use_stat_fom) return IRTT_FOM_KIND::STATISTICAL;
    if (IRTT_OPTION::use_fti_fom) return IRTT_FOM_KIND::FTI;
    return IRTT_FOM_KIND::RAW;
}

bool irtt_exits_early(IRTT_FOM_KIND kind, double figure_of_merit) {
    // A raw value of exactly 1.0 goes on, and so does NaN, for which the comparison is false.
    return kind == IRTT_FOM_KIND::RAW && figure_of_merit > 1.0;
}

int irtt_choose_entry(const std::vector<IRTT_ITERATION_INFO>& iteration_info, int base_iteration, IRTT_FOM_KIND kind,
                      bool always_commit) {
    if (iteration_info.empty()) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::NO_ENTRIES);
    if (always_commit) return int(iteration_info.size()) - 1;
    int best = base_iteration;
    // base_iteration must be the index of an existing entry. If its figure is NaN it stays the
    // best, since nothing compares better than NaN.
    double best_fom = iteration_info[size_t(best)].figure_of_merit;
    // From base 0, raw figures 1.0, 0.8, 0.8 give entry 1, while FTI figures 5, 7, 7 give entry 2.
    for (size_t i = size_t(base_iteration) + 1; i < iteration_info.size(); ++i) {
        const double fom = iteration_info[i].figure_of_merit;
        // Comparisons with NaN are false, so a NaN never replaces the best.
        const bool better = kind == IRTT_FOM_KIND::RAW ? fom < best_fom : fom >= best_fom;
        if (!better) continue;
        best = int(i);
        best_fom = fom;
    }
    return best;
}

std::vector<std::pair<CLOCK_DOMAIN, int>> irtt_domain_order(const IRTT_WNS_TABLE& domain_table) {
    std::vector<std::pair<CLOCK_DOMAIN, int>> order;
    order.reserve(domain_table.size());
    for (const auto& entry : domain_table) order.emplace_back(entry.key, entry.value);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        // The slack is compared first: -50 for (1, 2), then -50 for (2, 1), then -10 for (0, 0).
        return std::tie(a.second, a.first) < std::tie(b.second, b.first);
    });
    return order;
}

void print_rerouting_iteration_summary(int iteration, int worst_setup_slack, int total_setup_slack,
                                       double figure_of_merit) {
    irtt_verbose_debug(IRTT_TEXT::ITERATION_SUMMARY, iteration, worst_setup_slack, total_setup_slack, figure_of_merit);
}
