// The part of the timing tamer that comes with its own component: the convergence iterations. It
// prints "not built yet: <component>" and keeps the routing before any re-route (entry 0).
#include "frame/tavro_placeholder.h"
#include "setup_repair/tavro_irtt.h"

TAVRO_IRTT::CONVERGENCE_OUTCOME TAVRO_IRTT::run_convergence_section(const IRTT_SLACK_LISTS& slack_lists) {
    tavro_not_built_yet("TAVRO_IRTT::run_convergence_section");
    IRTT_WNS_TABLE worst_per_domain;
    for (const auto& entry : slack_lists) worst_per_domain[entry.key] = m_ir_utils->get_setup_ws_for_domain(entry.key);
    m_base_iteration = 0;
    CONVERGENCE_OUTCOME outcome;
    outcome.base = IRTT_ITERATION_INFO{get_worst_setup_slack(worst_per_domain), get_total_setup_slack(), 1.0,
                                       m_vcm->get_checkpoint_id()};
    outcome.chosen = outcome.base;
    return outcome;
}
