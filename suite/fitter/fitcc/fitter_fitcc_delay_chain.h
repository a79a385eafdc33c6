#pragma once
// Records of the configurable PLL delay models: one programmable delay chain
// (FITCC_DELAY_CHAIN_INFO) and a group of chains that one PLL counter or clock path sets together
// (FITCC_DELAY_CHAIN_GROUP). The records keep what they are given; the model and the PLL
// delay-chain operation read it back.
#include "atm/atm_cga.h"
#include "ccl/ccl_big.h"
#include "ktl_hash_lite.h"

#include <cstdint>
#include <string>
#include <vector>

// Step delay of a chain per timing-corner name, in picoseconds.
using FITCC_CORNER_DELAY_MAP = KTL_HASH_LITE<std::string, int, KTL_OPS<std::string>>;
using FITCC_PARAM_SYMBOL = KSYM_SCOPED_SYMBOL<CGA_PARAM_NAMESPACE>;

// One chain: the configuration parameter that holds its setting, its nominal step, its number of
// settings (0 to num_steps - 1), the delay the operation aims at (picoseconds), the average cell
// delay of its cell in the fast and the slow timing model (1e30 when it has none) and its step
// delay per timing corner. The record takes the corner map over. Copies are independent.
class FITCC_DELAY_CHAIN_INFO {
public:
    FITCC_DELAY_CHAIN_INFO(FITCC_PARAM_SYMBOL parameter, BIG_TIME step, uint32_t num_steps, int32_t target_delay_ps,
                           float fast_fdi_cell_delay, float slow_fdi_cell_delay,
                           FITCC_CORNER_DELAY_MAP corner_delays);

    const FITCC_PARAM_SYMBOL& get_parameter() const { return m_parameter; }
    const BIG_TIME& get_step() const { return m_step; }
    uint32_t get_num_steps() const { return m_num_steps; }
    int32_t get_target_delay_ps() const { return m_target_delay_ps; }
    float get_fast_fdi_cell_delay() const { return m_fast_fdi_cell_delay; }
    float get_slow_fdi_cell_delay() const { return m_slow_fdi_cell_delay; }
    const FITCC_CORNER_DELAY_MAP& get_corner_delays() const { return m_corner_delays; }

    // Delay of one step in the timing corner: the corner's step delay when the map has one, else
    // the nominal step in whole picoseconds.
    int get_step_delay_ps(const std::string& corner) const;

private:
    FITCC_PARAM_SYMBOL m_parameter;
    BIG_TIME m_step;
    uint32_t m_num_steps;
    int32_t m_target_delay_ps;
    float m_fast_fdi_cell_delay;
    float m_slow_fdi_cell_delay;
    FITCC_CORNER_DELAY_MAP m_corner_delays;
};

// Chains in the order they were added, the delay-model type, and the enable key: the Boolean
// configuration parameter that switches the group on (null when the group is always on). A
// finalized group is complete: changing it is an internal error.
class FITCC_DELAY_CHAIN_GROUP {
public:
    void add_delay_chain_info(const FITCC_DELAY_CHAIN_INFO& chain);
    void set_delay_model_type(int type);
    void set_enable_key(FITCC_PARAM_SYMBOL key);
    void finalize();

    const std::vector<FITCC_DELAY_CHAIN_INFO>& get_chains() const { return m_chains; }
    int get_delay_model_type() const { return m_delay_model_type; }  // -1 until set
    const FITCC_PARAM_SYMBOL& get_enable_key() const { return m_enable_key; }
    bool is_finalized() const { return m_finalized; }

private:
    void check_open() const;

    std::vector<FITCC_DELAY_CHAIN_INFO> m_chains;
    int m_delay_model_type = -1;
    FITCC_PARAM_SYMBOL m_enable_key;
    bool m_finalized = false;
};
