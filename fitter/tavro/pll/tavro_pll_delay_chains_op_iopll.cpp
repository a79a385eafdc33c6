// The IOPLL delay model (index 0): the input (N) and feedback (M) counter chains with their
// corner delays and FDI cell delays, nine output counters and four LVDS groups. Parameter names
// and the "m_buf" step count depend on the base family.
#include "pll/tavro_pll_delay_chains_op.h"
#include "pll/tavro_pll_delay_chains_op_chains.h"

#include <string>
#include <vector>

namespace {

constexpr int IOPLL_MODEL_TYPE = 0;
constexpr DEV_FAMILY_ENUM FAMILY_29 = static_cast<DEV_FAMILY_ENUM>(29);
constexpr DEV_FAMILY_ENUM FAMILY_50 = static_cast<DEV_FAMILY_ENUM>(50);
constexpr int OUTPUT_COUNTERS = 9;
constexpr int LVDS_GROUPS = 4;

// One row per chain, with two separate family choices: the parameter depends on base family 29
// alone, the step count on 29 or 50. Family 50 therefore combines `parameter_other` with
// `steps_family_29_50`.
struct COUNTER_CHAIN {
    const char* setting;
    CGA_TIME_DATA_ENUM parameter_family_29;
    CGA_TIME_DATA_ENUM parameter_other;
    int64_t step_ps;
    uint32_t steps_family_29_50;
    uint32_t steps_other;
    int32_t target_delay_ps;
};
// The buffer row has the same parameter in both columns, while coarse and fine differ by family.
// Targets are set apart from the steps, for example 303 ps against a 200 ps coarse step.
constexpr COUNTER_CHAIN INPUT_CHAINS[] = {
    {"n_buf", 62, 62, 1000, 5, 5, 1214},
    {"n_coarse", 30, 91, 200, 5, 5, 303},
    {"n_fine", 29, 90, 50, 3, 3, 75},
};
// Only "m_buf" has differing step counts: 3 x 1000 = 3000 ps on base families 29 and 50, 5 x 1000
// = 5000 ps elsewhere.
constexpr COUNTER_CHAIN FEEDBACK_CHAINS[] = {
    {"m_buf", 20, 20, 1000, 3, 5, 1213},
    {"m_coarse", 24, 89, 200, 5, 5, 322},
    {"m_fine", 23, 88, 50, 3, 3, 80},
};

template <size_t N>
FITCC_DELAY_CHAIN_GROUP counter_group(const COUNTER_CHAIN (&chains)[N], const PLL_DEVICE& device,
                                      const PLL_FDI_MODELS& fdi, const CGA_TRANSLATOR& translator) {
    const bool family_29 = device.base_family == FAMILY_29;
    const bool family_29_or_50 = family_29 || device.base_family == FAMILY_50;
    std::vector<FITCC_DELAY_CHAIN_INFO> infos;
    for (const COUNTER_CHAIN& chain : chains) {
        const PLL_CHAIN_SHAPE shape{chain.step_ps, family_29_or_50 ? chain.steps_family_29_50 : chain.steps_other,
                                    chain.target_delay_ps};
        const CGA_TIME_DATA_ENUM parameter = family_29 ? chain.parameter_family_29 : chain.parameter_other;
        // Keeps the table's order, buffer then coarse then fine, which is also the order within
        // the group.
        infos.push_back(pll_counter_chain(device, fdi, chain.setting,
                                          translator.get_cga_param_symbol_by_enum(parameter), shape));
    }
    return pll_group(infos, IOPLL_MODEL_TYPE);
}

// TIME_IOPLL_C<c>_<kind>_DLY on base family 29, TIME_IOPLL_C_CNT_<c>_<kind>_DLY elsewhere.
std::string output_chain_name(bool family_29, int counter, const char* kind) {
    // Counter 3 with "COARSE" gives TIME_IOPLL_C3_COARSE_DLY on family 29 and
    // TIME_IOPLL_C_CNT_3_COARSE_DLY elsewhere. The choice itself is a plain character pointer; the
    // std::string from pll_number makes the joining work.
    return (family_29 ? "TIME_IOPLL_C" : "TIME_IOPLL_C_CNT_") + pll_number(counter) + "_" + kind + "_DLY";
}

void add_lvds_groups(FITCC_PLL_CONFIGURABLE_DELAY_MODEL& model, bool family_29) {
    if (family_29) {
        // Follows the output order of get_counter_output_port: clock and load enable of pair 0,
        // then of pair 1. These groups get no enable key.
        for (const char* name : {"LVDSCLK_0", "LOADEN_0", "LVDSCLK_1", "LOADEN_1"}) {
            const std::string prefix = std::string("TIME_IOPLL_") + name;
            model.add_lvds_delay_chains(
                pll_coarse_fine_group(prefix + "_COARSE_DLY", prefix + "_FINE_DLY", IOPLL_MODEL_TYPE));
        }
        return;
    }
    for (int i = 0; i < LVDS_GROUPS; ++i) {
        const std::string number = pll_number(i);
        // The group number sits before _ENABLE here but at the very end of the chain names: group
        // 2 uses BOOL_IOPLL_PLL_DLY_2_ENABLE with TIME_IOPLL_PLL_COARSE_DLY_2 and
        // TIME_IOPLL_PLL_FINE_DLY_2.
        const FITCC_PARAM_SYMBOL enable_key = pll_param_symbol("BOOL_IOPLL_PLL_DLY_" + number + "_ENABLE");
        model.add_lvds_delay_chains(pll_coarse_fine_group("TIME_IOPLL_PLL_COARSE_DLY_" + number,
                                                          "TIME_IOPLL_PLL_FINE_DLY_" + number, IOPLL_MODEL_TYPE,
                                                          enable_key));
    }
}

}  // namespace

void TAVRO_PLL_DELAY_CHAINS_OP::build_iopll_delay_model(const CGA_TRANSLATOR& translator) {
    const PLL_DEVICE device = pll_current_device();
    const PLL_FDI_MODELS fdi = pll_fdi_models(device);
    const bool family_29 = device.base_family == FAMILY_29;
    // Fills the element in place, so the model at this index must exist before the call.
    FITCC_PLL_CONFIGURABLE_DELAY_MODEL& model = m_delay_models[IOPLL_MODEL];
    // Input and feedback share one device record and one pair of FDI models, so both groups rest
    // on the same timing data.
    model.set_input_delay_chains(counter_group(INPUT_CHAINS, device, fdi, translator));
    model.set_feedback_delay_chains(counter_group(FEEDBACK_CHAINS, device, fdi, translator));
    for (int counter = 0; counter < OUTPUT_COUNTERS; ++counter) {
        model.add_output_delay_chains(pll_coarse_fine_group(output_chain_name(family_29, counter, "COARSE"),
                                                            output_chain_name(family_29, counter, "FINE"),
                                                            IOPLL_MODEL_TYPE));
    }
    add_lvds_groups(model, family_29);
    // Has to follow the last added group, since it closes the model as a whole.
    model.finalize();
}
