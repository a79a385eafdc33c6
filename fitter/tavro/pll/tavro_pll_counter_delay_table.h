#pragma once
// The PLL counter delay table: the delay of one step of each PLL counter delay setting
// ("m_coarse", "m_fine", "m_buf", "n_coarse", "n_fine", "n_buf") per device and timing corner,
// in picoseconds. The rows keep a fixed order that matters: a look-up lets a later row for the
// same corner replace an earlier one. The table is built once while the module is loaded and is
// read-only until it is unloaded.
#include "ddb/ddb_dev_family.h"

#include <cstdint>
#include <string>
#include <vector>

struct PLL_COUNTER_DELAY_ROW {
    DEV_DEVICE_ENUM device;
    std::string counter_setting;
    std::string timing_corner;
    int32_t step_delay;
};
using PLL_COUNTER_DELAY_TABLE = std::vector<PLL_COUNTER_DELAY_ROW>;

// Every row, in the stored order.
PLL_COUNTER_DELAY_TABLE tavro_build_pll_counter_delay_table();

// The table built at load; an internal error while the module is not loaded.
const PLL_COUNTER_DELAY_TABLE& pll_counter_delay_table();
