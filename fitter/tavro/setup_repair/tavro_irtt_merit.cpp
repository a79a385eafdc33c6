// The figure-of-merit and FTI operations of TAVRO_IRTT over its own tables, options and handles.
#include "ccl/ccl_gen.h"
#include "frame/tavro_debug.h"
#include "setup_repair/tavro_irtt.h"
#include "setup_repair/tavro_irtt_fom.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"

// Measures against the current base table, so a caller that wants a new base empties that table
// first.
IRTT_FOM_TABLE TAVRO_IRTT::Compute_raw_fom_per_domain(const IRTT_SLACK_LISTS& slack_lists,
                                                      const IRTT_WNS_TABLE& wns) const {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_RAW_FOM, BIN_LEVEL);
    return irtt_raw_fom_per_domain(slack_lists, wns, m_base_fom_pair_per_domain, IRTT_OPTION::slack_range);
}

// Only compares the two member tables; the new one must have been computed for the current routing
// beforehand.
float TAVRO_IRTT::compute_fom() const { return irtt_raw_fom_total(m_base_fom_pair_per_domain, m_new_fom_pair_per_domain); }

double TAVRO_IRTT::compute_stat_fom(const IRTT_SLACK_LISTS& slack_lists) const {
    // Sigma is looked up at each call, so a changed setting takes effect at the next entry.
    const double sigma_ps = cfg_get_double_value(IRTT_OPTION::STAT_FOM_SIGMA, IRTT_OPTION::STAT_FOM_SIGMA_DEFAULT);
    const TDC_CLOCK_UTIL* clocks = tdc_get_clock_util();
    return irtt_stat_fom(slack_lists, sigma_ps, [clocks](int clock_id) { return clocks->get_clock_period(clock_id); });
}

// Hands the outcome back without storing it. The FTI figure of merit is read from m_timing_result,
// so it stays as it was until that member is updated.
IRTT_FTI_OUTCOME TAVRO_IRTT::run_fti(const TDC_TIMING_ANALYSIS_OPTIONS& options) {
    return irtt_run_fti(*m_tdb_netlist, options, m_use_racad, m_tdc_accessories->get_rtm_utility_for_fti());
}

// Takes the same racad flag and routing utility as run_fti, so both describe the same kind of run.
FTI_SYS::FLOW_OPTIONS TAVRO_IRTT::build_fti_flow_options(const TDC_TIMING_ANALYSIS_OPTIONS& options) const {
    return irtt_build_fti_flow_options(options, m_use_racad, m_tdc_accessories->get_rtm_utility_for_fti());
}

std::unique_ptr<FTI_SLACK_GUARDBAND_PARAMS_SYS> TAVRO_IRTT::build_fti_gb_parameters(
    const TDC_TIMING_ANALYSIS_OPTIONS& options) const {
    return irtt_build_fti_gb_parameters(options, m_use_racad, m_tdc_accessories->get_rtm_utility_for_fti());
}
