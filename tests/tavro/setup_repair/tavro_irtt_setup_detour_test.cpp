// The built-in design "setup_detour" routed as a compile routes it (timing-driven placement and
// routing, no repair): a clock fails setup, its worst connection has a route at least 50 ps
// faster, and one re-route pass of the timing tamer takes most of that gain.
#include "project/project_setup_detour_design.h"
#include "setup_repair/tavro_irtt.h"
#include "tavro_irtt_fixture.h"

#include <algorithm>
#include <climits>

namespace {

class OPEN_IRTT : public TAVRO_IRTT {
public:
    using TAVRO_IRTT::m_connection_delay_cache;
    using TAVRO_IRTT::m_vcm;
};

class TavroIrttSetupDetour : public TAVRO_IRTT_FIXTURE {
protected:
    void open_run() override { open_placed_run(DEV_FAMILY_CORVANE, project_build_setup_detour_design(15)); }
};

// The routed delay of the leaf's connection: its segments' max delays summed.
int routed_delay(OPEN_IRTT& irtt, const VCM_ITERM_FOREST& forest, CDB_ATOM_ITERM* leaf) {
    IRTT_DELAY_TABLE delays;
    irtt.m_vcm->get_current_delays_for_iterm_forest(forest, delays);
    int sum = 0;
    for (const HYDRA::DELAY_BUDGET& segment : delays[leaf]) sum += segment.max;
    return sum;
}

TEST_F(TavroIrttSetupDetour, WorstConnectionHasAFasterRouteThatOnePassTakes) {
    OPEN_IRTT irtt;
    irtt.find_arcs_with_worst_setup_slacks();
    const IRTT_ARC_ENTRY* worst = nullptr;
    for (const auto& entry : irtt.reroute_arcs_per_domain())
        for (const IRTT_ARC_ENTRY& arc : entry.value)
            if (!worst || arc.arc.setup_slack < worst->arc.setup_slack) worst = &arc;
    ASSERT_NE(worst, nullptr);
    EXPECT_LT(worst->arc.setup_slack, 0) << "the clock fails setup";

    const IRTT_ARC_ENTRY chosen = *worst;
    const VCM_ITERM_FOREST forest = irtt.build_iterms_forest({chosen});
    irtt.find_iterms_to_reroute_with_delay_budgets(forest);
    int fastest = INT_MAX;
    for (const auto& [connection, result] : irtt.m_connection_delay_cache) {
        if (connection.second != chosen.iterm) continue;
        fastest = 0;
        for (const HYDRA::DELAY_BUDGET& segment : result.delays) fastest += segment.max;
    }
    ASSERT_NE(fastest, INT_MAX) << "the minimum-delay router was asked for the connection";
    const int before = routed_delay(irtt, forest, chosen.iterm);
    EXPECT_GE(before - fastest, 50) << "routed " << before << " ps, fastest " << fastest << " ps";

    irtt.reroute_forest(forest, chosen.arc.clock_domain(), irtt.m_vcm->get_checkpoint_id(), 1);
    const int after = routed_delay(irtt, forest, chosen.iterm);
    EXPECT_LE(after, before - 50) << "routed " << before << " ps, re-routed " << after << " ps";
}

}  // namespace
