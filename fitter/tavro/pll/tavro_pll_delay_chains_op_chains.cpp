/*
 * Turns parameter names, chain shapes and counter settings into the delay-chain records and
 * finalized groups that the model builders hand to their models. A builder that needs cell delays
 * takes the current device first, then that device's FDI models, and passes both to each counter
 * chain; fixed chains need neither. Records are collected into a group, and the group is finalized
 * before it is returned.
 */
#include "pll/tavro_pll_delay_chains_op_chains.h"

#include "ccl/ccl_gen.h"
#include "ccl/ccl_ksym.h"
#include "ddb/ddb_dmgr.h"
#include "pll/tavro_pll_counter_delays.h"
#include "tavro_internal_error.h"

namespace {

// Differs from the 0 that a counter chain gets when its device has no FDI model, so the two cases
// stay distinguishable.
constexpr float NO_FDI_CELL_DELAY = 1e30f;

BIG_TIME step_of(PLL_CHAIN_SHAPE shape) { return BIG_TIME(shape.step_ps, BIG_TIME::UNIT_PS); }

}  // namespace

void tavro_pll_report_internal_error(const char* condition, int line) {
    MSG_INTERNAL_ERROR::report(condition, TAVRO_MODULE_TAG, TAVRO_PLL_DELAY_CHAINS_SOURCE, line);
}

PLL_DEVICE pll_current_device() {
    const DEV_DEVICE* current = DMGR_UTILITY::get_current_device();
    // Must not return, unlike the reporting function above: the next line dereferences the
    // pointer.
    if (current == nullptr) tavro_internal_error("current_device != NULL", TAVRO_PLL_DELAY_CHAINS_SOURCE, __LINE__);
    const DEV_BASIC_INFO* info = current->get_basic_info();
    PLL_DEVICE device{info->get_device_enum(), info->get_family_enum(), info->get_base_family_enum(),
                      DEV_DEVICE_INVALID};
    const DEV_DEVICE_ENUM base = DEV_PART_MANAGER().get_base_device_of(device.device);
    // Timing models are asked for by `device`, corner delays by `base_device`, so the two fields
    // are not interchangeable.
    device.base_device = base != DEV_DEVICE_INVALID ? base : device.device;
    return device;
}

PLL_FDI_MODELS pll_fdi_models(const PLL_DEVICE& device) {
    PLL_FDI_MODELS models;
    models.fast = get_fdi_timing_model(device.family, device.device, DEV_DAT_TIMING_MODEL_FAST);
    models.slow = get_fdi_timing_model(device.family, device.device, DEV_DAT_TIMING_MODEL_SLOW);
    return models;
}

FITCC_PARAM_SYMBOL pll_param_symbol(const std::string& name) {
    const KSYM parameter_names = KSYM::use_namespace(ksym_get_debug_string(KSYM_NAMESPACE_CGA_PARAM));
    return FITCC_PARAM_SYMBOL(KSYM::use(parameter_names, name));
}

std::string pll_number(int number) { return gen_itoa(number, 10); }

FITCC_DELAY_CHAIN_INFO pll_counter_chain(const PLL_DEVICE& device, const PLL_FDI_MODELS& fdi,
                                         const std::string& setting, FITCC_PARAM_SYMBOL parameter,
                                         PLL_CHAIN_SHAPE shape) {
    PLL_CORNER_DELAY_MAP corner_delays = get_pll_counter_delays_by_corner(device.base_device, setting);
    // The slow delay is computed first, yet the constructor takes fast before slow. Both are
    // floats, so swapped arguments would still compile.
    const float slow = init_fdi_cell_delay(fdi.slow, setting);
    const float fast = init_fdi_cell_delay(fdi.fast, setting);
    return FITCC_DELAY_CHAIN_INFO(parameter, step_of(shape), shape.steps, shape.target_delay_ps, fast, slow,
                                  std::move(corner_delays));
}

FITCC_DELAY_CHAIN_INFO pll_fixed_chain(FITCC_PARAM_SYMBOL parameter, PLL_CHAIN_SHAPE shape) {
    return FITCC_DELAY_CHAIN_INFO(parameter, step_of(shape), shape.steps, shape.target_delay_ps, NO_FDI_CELL_DELAY,
                                  NO_FDI_CELL_DELAY, PLL_CORNER_DELAY_MAP());
}

FITCC_DELAY_CHAIN_GROUP pll_group(const std::vector<FITCC_DELAY_CHAIN_INFO>& chains, int delay_model_type,
                                  FITCC_PARAM_SYMBOL enable_key) {
    FITCC_DELAY_CHAIN_GROUP group;
    for (const FITCC_DELAY_CHAIN_INFO& chain : chains) group.add_delay_chain_info(chain);
    group.set_delay_model_type(delay_model_type);
    // A null key, the default argument, leaves the group without an enable key.
    if (!enable_key.is_null()) group.set_enable_key(enable_key);
    // Comes last, once the chains, the type and any key are in place.
    group.finalize();
    return group;
}

FITCC_DELAY_CHAIN_GROUP pll_coarse_fine_group(const std::string& coarse, const std::string& fine, int delay_model_type,
                                              FITCC_PARAM_SYMBOL enable_key) {
    // The three fine steps make 3 x 50 = 150 ps, one fine step short of the 200 ps coarse step.
    return pll_group({pll_fixed_chain(pll_param_symbol(coarse), PLL_COARSE_CHAIN),
                      pll_fixed_chain(pll_param_symbol(fine), PLL_FINE_CHAIN)},
                     delay_model_type, enable_key);
}
