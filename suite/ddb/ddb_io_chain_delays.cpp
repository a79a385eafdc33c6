/*
 * Gives the delay of certain I/O chains on the current device in whole picoseconds, or nothing, in
 * which case DTM_ROOT_NODE falls back on its step table. One chain type is computed from a fixed
 * step and a speed or fast factor; the others take their setting's share of a full cell delay read
 * from a timing model.
 */
#include "ddb/ddb_io_chain_delays.h"

#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_fdi_data.h"

#include <cmath>

namespace {

struct CELL_CHAIN {
    int type;
    unsigned cell;
    int max_setting;
};
constexpr CELL_CHAIN CELL_CHAINS[] = {
    {430, FDI_CELL_IO_DELAY_B, 63},
    {431, FDI_CELL_IO_DELAY_C, 63},
    {446, FDI_CELL_IO_DELAY_A, 63},
};
constexpr int STEP_CHAIN = 448;
constexpr float STEP_PS = 3.298f;
constexpr float FAST_FACTOR = 0.76f;

float speed_factor(DEV_PART_ENUM part) {
    switch (DEV_PART_MANAGER().get_speed_of(part)) {
        case 6: return 1.14f;
        case 12: return 1.23f;
        default: return 1.0f;
    }
}

// The FDI model chain delays read in a corner of that kind.
std::shared_ptr<const FDI_TIMING_MODEL> chain_model(const DEV_DEVICE& device, DEV_DAT_TIMING_MODEL kind,
                                                    DEV_TIMING_MODEL_ENUM corner_model) {
    // A corner already loaded for this kind takes precedence; the caller's corner serves when none
    // is loaded.
    const DEV_TIMING_MODEL_ENUM loaded = DMGR_UTILITY::get_loaded_timing_model_enum(kind);
    return FDI_TIMING_MODEL::get_timing_model(device.get_basic_info()->get_device_enum(), 0,
                                              loaded == DEV_TIMING_MODEL_INVALID ? corner_model : loaded);
}

}  // namespace

std::optional<int> ddb_fixed_io_chain_delay_ps(DEV_DAT_TIMING_MODEL kind, DEV_TIMING_MODEL_ENUM corner_model, int type,
                                               int setting) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (!device || setting < 0) return std::nullopt;
    const DEV_FAMILY_ENUM base = device->get_basic_info()->get_base_family_enum();
    if (base != DEV_FAMILY_OBDANA && base != DEV_FAMILY_HALVIK) return std::nullopt;
    const bool fast = kind == DEV_DAT_TIMING_MODEL_FAST;
    if (type == STEP_CHAIN) {
        const float factor = fast ? FAST_FACTOR : speed_factor(device->get_basic_info()->get_part_enum());
        // The product is cut, not rounded: setting 10 at speed 6 is 10 x 3.298 x 1.14 = 37.6,
        // which gives 37.
        return static_cast<int>(static_cast<unsigned>(float(setting) * STEP_PS * factor));
    }
    for (const CELL_CHAIN& chain : CELL_CHAINS) {
        if (chain.type != type) continue;
        // Keeps the division by max_setting below from dividing by zero.
        if (chain.max_setting == 0) return 0;
        const std::shared_ptr<const FDI_TIMING_MODEL> model = chain_model(*device, kind, corner_model);
        if (!model) return std::nullopt;
        const FDI_CELL_DELAY cell = model->get_cell_delay(chain.cell, 0);
        const float full = (cell.get_delay(0, 0, 0) + cell.get_delay(0, 1, 0)) / 2;
        // A full delay of 1890 ps at setting 10 of 63 gives 300 ps; the result is rounded to the
        // nearest picosecond, unlike the step chain's.
        const float share = float(setting) * full / float(chain.max_setting);
        return static_cast<int>(std::lround(double(share) * 1e12));
    }
    return std::nullopt;
}
