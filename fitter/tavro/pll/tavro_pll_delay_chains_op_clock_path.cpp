// The clock-path delay model (index 2) of phase-2 IOPLLs: one chain on the reference clock, one on
// the feedback clock, one on each of seven output clocks and one on each of two periphery output
// clocks, each in a group of its own. Only the reference and feedback chains ask for corner
// delays and FDI cell delays (of "ref_clk_delay" and "fb_clk_delay").
#include "pll/tavro_pll_delay_chains_op.h"
#include "pll/tavro_pll_delay_chains_op_chains.h"

#include <string>

namespace {

constexpr int CLOCK_PATH_MODEL_TYPE = 2;
constexpr int OUTPUT_CLOCKS = 7;
constexpr int PERIPHERY_CLOCKS = 2;
constexpr int64_t CLOCK_PATH_STEP_PS = 50;
constexpr int32_t CLOCK_PATH_TARGET_PS = 50;
constexpr PLL_CHAIN_SHAPE OUTPUT_CLOCK_CHAIN{CLOCK_PATH_STEP_PS, 20, CLOCK_PATH_TARGET_PS};

FITCC_DELAY_CHAIN_GROUP clock_chain_group(const PLL_DEVICE& device, const PLL_FDI_MODELS& fdi, const char* setting,
                                          const char* parameter, uint32_t steps) {
    return pll_group({pll_counter_chain(device, fdi, setting, pll_param_symbol(parameter),
                                        {CLOCK_PATH_STEP_PS, steps, CLOCK_PATH_TARGET_PS})},
                     CLOCK_PATH_MODEL_TYPE);
}

}  // namespace

void TAVRO_PLL_DELAY_CHAINS_OP::build_clock_path_delay_model() {
    const PLL_DEVICE device = pll_current_device();
    const PLL_FDI_MODELS fdi = pll_fdi_models(device);
    FITCC_PLL_CONFIGURABLE_DELAY_MODEL& model = m_delay_models[CLOCK_PATH_MODEL];
    model.set_input_delay_chains(clock_chain_group(device, fdi, "ref_clk_delay", "REF_CLK_DELAY", 120));
    model.set_feedback_delay_chains(clock_chain_group(device, fdi, "fb_clk_delay", "FB_CLK_DELAY", 80));
    for (int i = 0; i < OUTPUT_CLOCKS; ++i) {
        const std::string name = "OUT_CLK_" + pll_number(i) + "_DELAY";
        model.add_output_delay_chains(
            pll_group({pll_fixed_chain(pll_param_symbol(name), OUTPUT_CLOCK_CHAIN)}, CLOCK_PATH_MODEL_TYPE));
    }
    for (int j = 0; j < PERIPHERY_CLOCKS; ++j) {
        const std::string prefix = "OUT_CLK_PERIPH_" + pll_number(j);
        const FITCC_DELAY_CHAIN_INFO chain = pll_fixed_chain(pll_param_symbol(prefix + "_DELAY"), OUTPUT_CLOCK_CHAIN);
        model.add_lvds_delay_chains(pll_group({chain}, CLOCK_PATH_MODEL_TYPE, pll_param_symbol(prefix + "_EN")));
    }
    model.finalize();
}
