// The CMU FPLL delay model (index 1): fixed chains only, without corner delays or FDI cell
// delays, and no LVDS groups.
#include "pll/tavro_pll_delay_chains_op.h"
#include "pll/tavro_pll_delay_chains_op_chains.h"

#include <string>
#include <vector>

namespace {

constexpr int CMU_FPLL_MODEL_TYPE = 1;
constexpr int CMU_FPLL_OUTPUT_COUNTERS = 4;

// Pairs a CGA enum value, which the translator resolves to a symbol, with a shape. The output
// counters below go by parameter name instead.
struct FIXED_CHAIN {
    CGA_TIME_DATA_ENUM parameter;
    PLL_CHAIN_SHAPE shape;
};
constexpr PLL_CHAIN_SHAPE BUFFER_CHAIN{1000, 5, 1000};
// Row order becomes chain order in the group: buffer, coarse, fine. Their steps add up to 5 x 1000
// + 5 x 200 + 3 x 50 = 6150 ps.
constexpr FIXED_CHAIN CMU_FPLL_INPUT_CHAINS[] = {{140, BUFFER_CHAIN}, {138, PLL_COARSE_CHAIN}, {139, PLL_FINE_CHAIN}};
constexpr FIXED_CHAIN CMU_FPLL_FEEDBACK_CHAINS[] = {{135, BUFFER_CHAIN}, {136, PLL_COARSE_CHAIN}, {137, PLL_FINE_CHAIN}};

// N is deduced from the table, so a row can be added without changing a count.
template <size_t N>
FITCC_DELAY_CHAIN_GROUP fixed_group(const FIXED_CHAIN (&chains)[N], const CGA_TRANSLATOR& translator) {
    std::vector<FITCC_DELAY_CHAIN_INFO> infos;
    for (const FIXED_CHAIN& chain : chains)
        infos.push_back(pll_fixed_chain(translator.get_cga_param_symbol_by_enum(chain.parameter), chain.shape));
    return pll_group(infos, CMU_FPLL_MODEL_TYPE);
}

}  // namespace

void TAVRO_PLL_DELAY_CHAINS_OP::build_cmu_fpll_delay_model(const CGA_TRANSLATOR& translator) {
    FITCC_PLL_CONFIGURABLE_DELAY_MODEL& model = m_delay_models[CMU_FPLL_MODEL];
    model.set_input_delay_chains(fixed_group(CMU_FPLL_INPUT_CHAINS, translator));
    model.set_feedback_delay_chains(fixed_group(CMU_FPLL_FEEDBACK_CHAINS, translator));
    for (int counter = 0; counter < CMU_FPLL_OUTPUT_COUNTERS; ++counter) {
        // Counter 2, for example, gives TIME_CMU_FPLL_C_CNT_2_COARSE_DLY and
        // TIME_CMU_FPLL_C_CNT_2_FINE_DLY.
        const std::string prefix = "TIME_CMU_FPLL_C_CNT_" + pll_number(counter);
        model.add_output_delay_chains(
            pll_coarse_fine_group(prefix + "_COARSE_DLY", prefix + "_FINE_DLY", CMU_FPLL_MODEL_TYPE));
    }
    // The two steps of finalize, taken one by one.
    model.on_timing_corner_change();
    // Set only after the groups are added and the corner update has run on them.
    model.set_is_finalized(true);
}
