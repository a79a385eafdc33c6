/*
 * Finds the FDI timing model of a device and reduces one cell of it to a single delay figure.
 * Callers fetch the fast and slow models once and pass each with a setting name; the name selects
 * a cell code, and the delays of that cell are averaged. A null model is an ordinary result here
 * and flows through as a delay of 0.
 */
#include "pll/tavro_pll_delay_chains_op_fdi.h"

#include "ddb/ddb_dmgr.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_module_load.h"
#include "pll/tavro_pll_delay_chains_op_chains.h"

#include <cmath>
#include <iostream>
#include <utility>

namespace {

constexpr DEV_FAMILY_ENUM FAMILY_WITHOUT_FDI_CELL_DELAYS = static_cast<DEV_FAMILY_ENUM>(52);

struct FDI_ELEMENT {
    const char* counter_setting;
    unsigned code;
};
constexpr FDI_ELEMENT FDI_ELEMENTS[] = {
    {"n_fine", 218}, {"n_coarse", 219}, {"m_fine", 220}, {"m_coarse", 221}, {"n_buf", 222}, {"m_buf", 223},
};
// An unlisted name is no error. The clock-path settings "ref_clk_delay" and "fb_clk_delay" both
// end here and so read the same cell.
constexpr unsigned OTHER_FDI_ELEMENT = 234;

// The (edge, point) pairs that the average runs over, in summing order.
constexpr std::pair<int, int> AVERAGED_DELAYS[] = {{1, 1}, {0, 1}, {2, 1}, {3, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}};

}  // namespace

std::shared_ptr<const FDI_TIMING_MODEL> get_fdi_timing_model(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device,
                                                            DEV_DAT_TIMING_MODEL kind) {
    if (family == FAMILY_WITHOUT_FDI_CELL_DELAYS || !fitcc_iopll_use_fdi_cell_delays()) return {};
    const DEV_TIMING_MODEL_ENUM dev_timing_model_enum = DMGR_UTILITY::get_loaded_timing_model_enum(kind);
    if (dev_timing_model_enum == DEV_TIMING_MODEL_INVALID) {
        // No model is loaded for the kind: asking for the invalid model would give nothing usable,
        // so the chains go without cell delays.
        tavro_pll_report_internal_error("dev_timing_model_enum != DEV_TIMING_MODEL_INVALID", __LINE__);
        return {};
    }
    bool is_real_model = false;
    return FDI_TIMING_MODEL::get_timing_model(device, kind, dev_timing_model_enum, &is_real_model, nullptr, false,
                                              false, true);
}

unsigned counter_setting_to_fdi_element(const std::string& name) {
    for (const FDI_ELEMENT& element : FDI_ELEMENTS) {
        if (name == element.counter_setting) return element.code;
    }
    return OTHER_FDI_ELEMENT;
}

float init_fdi_cell_delay(std::shared_ptr<const FDI_TIMING_MODEL> model, const std::string& name) {
    if (!model) return 0.0f;
    const FDI_CELL_DELAY cell = model->get_cell_delay(counter_setting_to_fdi_element(name), 0);
    const bool debug = fitcc_fdi_cell_delay_debug_msg();
    if (debug) {
        std::cout << "FITCC_FDI_CELL_DELAY_DEBUG: init_fdi_cell_delay for delay_chain '" << name << "' : " << '\t'
                  << cell << '\n';
    }
    float sum = 0.0f;
    // The factor 0.125 below is one eighth, so it must change together with the length of the
    // table. Summing order can affect the last bits of a float sum.
    for (const auto& [edge, point] : AVERAGED_DELAYS) sum += cell.get_delay(edge, point, 0);
    const float average = sum * 0.125f;
    if (debug) {
        // Only the printed figure is scaled: an average of 2.5e-10 shows as 250 ps, while the
        // return value stays unscaled.
        const float picoseconds = average * 1e12f;
        tavro_debug_text(
            tavro_format("FITCC_FDI_CELL_DELAY_DEBUG: The average FDI cell delay is delay is %f ps.\n", picoseconds));
    }
    // The sign is dropped after averaging, so delays of opposite sign cancel first: four of 1 and
    // four of -3 average to -1 and give 1, not 2.
    return std::fabs(average);
}
