#include "tavro_spar_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"

int SCRIPTED_SPAR::hold_iteration(int iteration) {
    iterations_run.push_back(iteration);
    m_iteration = iteration;
    if (iteration == clean_at) m_hold_clean_reached = true;
    if (script.empty()) return 0;
    return script[std::min<size_t>(iteration, script.size() - 1)];
}

SPAR_ITERM_FOREST SCRIPTED_SPAR::iterm_forest(CDB_ATOM_ITERM* iterm) const {
    ++forest_queries;
    return forest ? forest(iterm) : TAVRO_SPAR_IMPL::iterm_forest(iterm);
}

void SCRIPTED_SPAR::present_delays(SPAR_DELAY_TABLE& table) const {
    if (present) return present(table);
    TAVRO_SPAR_IMPL::present_delays(table);
}

HYDRA::CONNECTION_RESULT SCRIPTED_SPAR::achieved_delays(const HYDRA::IR_RESULT& result, const CDB_ATOM_OTERM* driver,
                                                        const CDB_ATOM_ITERM* sink) const {
    return achieved ? achieved(sink) : TAVRO_SPAR_IMPL::achieved_delays(result, driver, sink);
}

std::vector<CDB_ATOM_ITERM*> SCRIPTED_SPAR::shared_tlp_iterms(CDB_ATOM_ITERM* iterm) const {
    return shared ? shared(iterm) : TAVRO_SPAR_IMPL::shared_tlp_iterms(iterm);
}

void TAVRO_SPAR_FIXTURE::open(bool routed) {
    open_placed_run(DEV_FAMILY_CORVANE);
    if (routed) {
        ASSERT_TRUE(FMAIN_ENV::get_vpr_facade()->run_vpr(false));
    }
    std::vector<STA_CLOCK_CONSTRAINT> clocks;
    for (const PROJECT_CLOCK& c : design->clocks) clocks.push_back({c.name, c.driver_id, c.period_ps});
    ASSERT_TRUE(sta_set_clock_constraints(clocks));
    // The timing utility of the environment, with the default models, as the route stage makes it.
    ASSERT_NE(FITCC_ENV::get_env()->get_tdc_utility_or_create_if_necessary(
                  FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, sta_get_default_timing_models(true, facade.get()), false,
                  false, false, false, nullptr, false, false),
              nullptr);
    cfg_set_on("debug_msg");
    msg_clear_debug_lines();
    journal_clear();
}

void TAVRO_SPAR_FIXTURE::allow_hold_repair() {
    ASSERT_TRUE(facade->project_options.set_option(854, "219"));  // OPTIMIZE_HOLD_TIMING = ALL_PATHS
}

int TAVRO_SPAR_FIXTURE::count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}
