/*
 * Stores delay-chain settings and lets a group be filled only until `finalize` closes it; the
 * methods that change a group's contents first pass through `check_open`, and no method reopens
 * it.
 */
#include "fitter/fitcc/fitter_fitcc_delay_chain.h"

#include "ccl/ccl_internal_error.h"

#include <utility>

FITCC_DELAY_CHAIN_INFO::FITCC_DELAY_CHAIN_INFO(FITCC_PARAM_SYMBOL parameter, BIG_TIME step, uint32_t num_steps,
                                               int32_t target_delay_ps, float fast_fdi_cell_delay,
                                               float slow_fdi_cell_delay, FITCC_CORNER_DELAY_MAP corner_delays)
    : m_parameter(parameter),
      m_step(step),
      m_num_steps(num_steps),
      m_target_delay_ps(target_delay_ps),
      m_fast_fdi_cell_delay(fast_fdi_cell_delay),
      m_slow_fdi_cell_delay(slow_fdi_cell_delay),
      m_corner_delays(std::move(corner_delays)) {}

// A corner entry wins even when it is 0; only a missing corner falls back to the nominal step.
int FITCC_DELAY_CHAIN_INFO::get_step_delay_ps(const std::string& corner) const {
    const auto found = m_corner_delays.find(corner);
    return found != m_corner_delays.end() ? found->value : m_step.convert_to_tsm_delay();
}

void FITCC_DELAY_CHAIN_GROUP::check_open() const { CCL_ASSERT("FITCC", !m_finalized); }

// The group stores its own copy, so the caller's record may change afterwards.
void FITCC_DELAY_CHAIN_GROUP::add_delay_chain_info(const FITCC_DELAY_CHAIN_INFO& chain) {
    check_open();
    m_chains.push_back(chain);
}

void FITCC_DELAY_CHAIN_GROUP::set_delay_model_type(int type) {
    check_open();
    m_delay_model_type = type;
}

void FITCC_DELAY_CHAIN_GROUP::set_enable_key(FITCC_PARAM_SYMBOL key) {
    check_open();
    m_enable_key = key;
}

// Calling this again is harmless, as it does not go through `check_open`.
void FITCC_DELAY_CHAIN_GROUP::finalize() { m_finalized = true; }
