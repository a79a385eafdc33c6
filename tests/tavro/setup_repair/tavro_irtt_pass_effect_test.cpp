// What one re-route pass of the timing tamer gains on a design built for it: on the routed
// "setup_detour", the connection of the worst setup slack is re-routed faster, measured through
// the change manager's delay query that the pass itself budgets from.
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "project/project_setup_detour_design.h"
#include "setup_repair/tavro_irtt.h"
#include "tavro_irtt_fixture.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

namespace {

class MEASURED_IRTT : public TAVRO_IRTT {
public:
    using TAVRO_IRTT::m_corner_manager;
    using TAVRO_IRTT::m_default_slow_model;
    using TAVRO_IRTT::m_vcm;
};

class TavroIrttPassEffect : public TAVRO_IRTT_FIXTURE {
protected:
    // The design placed with its registers locked where its own LOCATION lines put them, as the
    // host enters them: the detour comes from the loop's shape.
    void open_run() override {
        ASSERT_NO_FATAL_FAILURE(TAVRO_ROUTE_FIXTURE::open_run(DEV_FAMILY_CORVANE,
                                                              project_build_setup_detour_design(DEV_FAMILY_CORVANE)));
        const std::regex location("LOCATION=X([0-9]+)_Y([0-9]+)_N([0-9]+)@(.+)");
        for (const std::string& line : design->assignments) {
            std::smatch lock;
            ASSERT_TRUE(std::regex_match(line, lock, location)) << line;
            CDB_ATOM_NODE* atom = atom_at_path(*design->netlist, lock[4]);
            ASSERT_NE(atom, nullptr) << line;
            FITCC_ENV::get_env()->get_design()->add_atom_location_constraint(
                atom->get_id(),
                FMAIN_LOCATION_CONSTRAINT(
                    FMAIN_LOCKED_CONSTRAINT::at(std::stoi(lock[1]), std::stoi(lock[2]), std::stoi(lock[3])),
                    FMAIN_CONSTRAINT_SOURCE_USER),
                FMAIN_CONSTRAINT_SOURCE_USER);
        }
        ASSERT_TRUE(FMAIN_ENV::get_vpr_facade()->run_vpr(true));
        journal_clear();
    }
    void TearDown() override {
        irtt.reset();
        TAVRO_IRTT_FIXTURE::TearDown();
    }

    // The routed delay of the leaf, its segments' maximum delays added; -1 when it is unrouted.
    int routed_delay(const VCM_ITERM_FOREST& forest, CDB_ATOM_ITERM* leaf) const {
        KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>> delays;
        irtt->m_vcm->get_current_delays_for_iterm_forest(forest, delays);
        const auto found = delays.find(leaf);
        if (found == delays.end() || found->value.empty()) return -1;
        return std::accumulate(found->value.begin(), found->value.end(), 0,
                               [](int sum, const HYDRA::DELAY_BUDGET& segment) { return sum + segment.max; });
    }

    std::unique_ptr<MEASURED_IRTT> irtt;
};

TEST_F(TavroIrttPassEffect, OnePassReroutesTheWorstConnectionAtLeastFiftyPicosecondsFaster) {
    irtt = std::make_unique<MEASURED_IRTT>();
    // The slow model's analysis, as the whole pass starts with it; then the first selection.
    irtt->load_default_timing_model_and_run_dat();
    irtt->m_corner_manager->change_corner(irtt->m_default_slow_model);
    irtt->run_timing_analysis_without_racad();
    irtt->find_reroute_arcs_and_cache_criticality();
    // The design has one clock: its domain's chosen connections, and the worst of them.
    ASSERT_EQ(irtt->reroute_arcs_per_domain().size(), 1u);
    const auto& [domain, entries] = *irtt->reroute_arcs_per_domain().begin();
    ASSERT_FALSE(entries.empty());
    const IRTT_ARC_ENTRY worst = *std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.arc.setup_slack < b.arc.setup_slack;
    });

    const VCM_ITERM_FOREST forest = irtt->build_iterms_forest(entries);
    const int before = routed_delay(forest, worst.iterm);
    ASSERT_GT(before, 0);
    const uint64_t start = irtt->m_vcm->get_checkpoint_id();
    EXPECT_NE(irtt->reroute_forest(forest, domain, start, 1), start) << debug_text();
    const int after = routed_delay(forest, worst.iterm);
    ASSERT_GT(after, 0) << "the connection is routed again";
    EXPECT_GE(before - after, 50) << TAVRO_IR_UTILS::iterm_to_string(worst.iterm) << " (setup slack "
                                  << worst.arc.setup_slack << " ps): routed " << before << " ps, re-routed " << after
                                  << " ps";
    EXPECT_TRUE(routing_problem(routing(), *design->netlist).empty()) << routing_problem(routing(), *design->netlist);
}

}  // namespace
