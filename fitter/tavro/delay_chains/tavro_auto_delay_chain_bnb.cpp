// The optimiser's branch-and-bound search (tavro_auto_delay_chain_setting_tree.h) fed from the
// delay tables, and the PLL phase groups, whose ideal phase is computed but not applied.
#include "ccl/ccl_big.h"
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "delay_chains/tavro_auto_delay_chain_setting_tree.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <climits>

void TAVRO_AUTO_DELAY_CHAIN_OP::process_optimization_group_determine_best_settings(OPTIMIZATION_GROUP* group) {
    std::vector<TAVRO_DC_ELEMENT_CHANGES> changes;
    for (const OPTIMIZATION_ELEMENT* element : group->elements) {
        if (element->atom == nullptr) TAVRO_INTERNAL_ERROR("atom is NULL!");
        TAVRO_DC_ELEMENT_CHANGES element_changes;
        element_changes.penalty_weight = get_penalty_for_opt_element_setting(element->type, 1);
        for (int setting = element->min_setting; setting <= element->max_setting; ++setting) {
            TAVRO_DC_SLACK_CHANGE change{};
            for (int corner = 0; corner < m_num_timing_corners; ++corner) {
                const auto delay = [&](int at, bool hold) {
                    return int64_t(get_dmf_value(element->type, unsigned(at), element->atom, hold, corner));
                };
                // On a positive edge more delay takes setup slack and gives hold slack.
                change[0][size_t(corner)] = delay(element->tmp_setting, false) - delay(setting, false);
                change[1][size_t(corner)] = delay(setting, true) - delay(element->tmp_setting, true);
            }
            element_changes.at_setting.push_back(change);
        }
        changes.push_back(std::move(element_changes));
    }
    TAVRO_DC_SETTING_TREE_SEARCH(*group, std::move(changes), m_num_timing_corners).determine_best_settings();
}

bool TAVRO_AUTO_DELAY_CHAIN_OP::process_phase_optimization_group(OPTIMIZATION_GROUP* group) {
    if (group->elements.size() != 1)
        TAVRO_INTERNAL_ERROR("Phase delay chain optimization groups should only possess only optimization element");
    OPTIMIZATION_ELEMENT* element = group->elements.front();
    const int64_t a = process_optimization_group_get_worst_slack(element, true);
    const int64_t b = process_optimization_group_get_worst_slack(element, false);
    const BIG_TIME ideal = BIG_TIME(int64_t(double(b - a) + 0.5), BIG_TIME::UNIT_PS) / 2;
    process_optimization_group_assign_closest_real_setting_to_ideal_phase(element, ideal);
    return true;
}

int TAVRO_AUTO_DELAY_CHAIN_OP::process_optimization_group_get_worst_slack(const OPTIMIZATION_ELEMENT* element, bool flag) const {
    // flag: the setup slacks of the negative edges and the hold slacks of the positive ones.
    const auto& setup_edges = flag ? element->neg_edges : element->pos_edges;
    const auto& hold_edges = flag ? element->pos_edges : element->neg_edges;
    int worst = INT_MAX;
    for (int corner = 0; corner < m_num_timing_corners; ++corner) {
        for (const TDB_EDGE_SLACK_INFO* record : setup_edges) worst = std::min(worst, int(record->slack[0][corner]));
        for (const TDB_EDGE_SLACK_INFO* record : hold_edges) worst = std::min(worst, int(record->slack[1][corner]));
    }
    return worst;
}

// Turning the ideal phase into a real setting has no content yet: nothing changes.
bool TAVRO_AUTO_DELAY_CHAIN_OP::process_optimization_group_assign_closest_real_setting_to_ideal_phase(OPTIMIZATION_ELEMENT*,
                                                                                                      const BIG_TIME&) {
    return true;
}
