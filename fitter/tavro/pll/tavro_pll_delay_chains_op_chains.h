#pragma once
// What the builders of the PLL delay models share: the current device, the configuration-
// parameter symbols, and the chain records and groups they hand to the suite's model. Steps are
// picoseconds (BIG_TIME unit 2). Internal errors of the PLL delay chains name the source
// fitter/tavro/tavro_pll_delay_chains_op.
#include "fitter/fitcc/fitter_fitcc_delay_chain.h"
#include "pll/tavro_pll_delay_chains_op_fdi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char* TAVRO_PLL_DELAY_CHAINS_SOURCE = "fitter/tavro/tavro_pll_delay_chains_op";

// Reports the internal error and returns: the caller goes on.
void tavro_pll_report_internal_error(const char* condition, int line);

// The current device: its value, family and base family, and the device whose table rows its
// delays come from (its base device, or itself when it has none). An internal error without a
// current device.
struct PLL_DEVICE {
    DEV_DEVICE_ENUM device;
    DEV_FAMILY_ENUM family;
    DEV_FAMILY_ENUM base_family;
    DEV_DEVICE_ENUM base_device;
};
PLL_DEVICE pll_current_device();

// The fast and the slow FDI timing model of the device, asked for in that order.
struct PLL_FDI_MODELS {
    std::shared_ptr<const FDI_TIMING_MODEL> fast;
    std::shared_ptr<const FDI_TIMING_MODEL> slow;
};
PLL_FDI_MODELS pll_fdi_models(const PLL_DEVICE& device);

// A configuration parameter by name.
FITCC_PARAM_SYMBOL pll_param_symbol(const std::string& name);
// The decimal text of a counter number.
std::string pll_number(int number);

struct PLL_CHAIN_SHAPE {
    int64_t step_ps;
    uint32_t steps;
    int32_t target_delay_ps;
};
inline constexpr PLL_CHAIN_SHAPE PLL_COARSE_CHAIN{200, 5, 200};
inline constexpr PLL_CHAIN_SHAPE PLL_FINE_CHAIN{50, 3, 50};

// A chain with the corner delays of the counter setting on the base device and the FDI cell
// delays of the setting's name (the slow model's first).
FITCC_DELAY_CHAIN_INFO pll_counter_chain(const PLL_DEVICE& device, const PLL_FDI_MODELS& fdi,
                                         const std::string& setting, FITCC_PARAM_SYMBOL parameter,
                                         PLL_CHAIN_SHAPE shape);
// A chain without corner delays and without FDI cell delays (1e30).
FITCC_DELAY_CHAIN_INFO pll_fixed_chain(FITCC_PARAM_SYMBOL parameter, PLL_CHAIN_SHAPE shape);

// The finalized group of the chains, in order, with the delay-model type and, when not null, the
// enable key.
FITCC_DELAY_CHAIN_GROUP pll_group(const std::vector<FITCC_DELAY_CHAIN_INFO>& chains, int delay_model_type,
                                  FITCC_PARAM_SYMBOL enable_key = {});
// A group of a coarse and a fine chain, named.
FITCC_DELAY_CHAIN_GROUP pll_coarse_fine_group(const std::string& coarse, const std::string& fine, int delay_model_type,
                                              FITCC_PARAM_SYMBOL enable_key = {});
