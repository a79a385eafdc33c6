/*
 * Chooses one clock domain's connections by popping a heap of positions, so the candidates
 * themselves are not moved and the unpicked rest is not sorted. The limits come in from the caller
 * or from the INI options.
 */
#include "setup_repair/tavro_irtt_worst_pick.h"

#include "hold_repair/tavro_ir_utils.h"
#include "setup_repair/tavro_irtt_options.h"

#include <algorithm>
#include <numeric>

IRTT_WORST_SLACK_LIMITS IRTT_WORST_SLACK_LIMITS::from_ini() {
    return {
        .slack_range = IRTT_OPTION::reroute_edges_slack_range.value(),
        .min_number = IRTT_OPTION::rerouting_min_number_connections.value(),
        .max_number = IRTT_OPTION::rerouting_max_number_connections.value(),
    };
}

std::vector<uint32_t> irtt_pick_worst_setup_arcs(const std::vector<IRTT_RANKED_ARC>& arcs, int32_t worst_slack,
                                                 const IRTT_WORST_SLACK_LIMITS& limits) {
    // With no candidates the loop below does not run and the result is empty.
    std::vector<uint32_t> heap(arcs.size());
    std::iota(heap.begin(), heap.end(), 0u);
    // std's heap keeps its greatest element on top: "greater" here means "taken earlier".
    const auto taken_later = [&arcs](uint32_t a, uint32_t b) {
        if (arcs[a].setup_slack != arcs[b].setup_slack) return arcs[a].setup_slack > arcs[b].setup_slack;
        return LOGICAL_PORT_ORDER{}(arcs[a].port, arcs[b].port);
    };
    std::make_heap(heap.begin(), heap.end(), taken_later);

    std::vector<uint32_t> chosen;
    for (auto end = heap.end(); end != heap.begin(); --end) {
        const uint32_t top = heap.front();
        // Widened to 64 bits because the difference of two int32_t slacks can overflow.
        const int64_t above_worst = int64_t(arcs[top].setup_slack) - worst_slack;
        if (above_worst > limits.slack_range && chosen.size() >= size_t(std::max(limits.min_number, 0))) break;
        chosen.push_back(top);
        // Tested after the push, so even a maximum of 0 yields one candidate.
        if (chosen.size() >= size_t(std::max(limits.max_number, 0))) break;
        std::pop_heap(heap.begin(), end, taken_later);
    }
    return chosen;
}
