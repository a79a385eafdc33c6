/*
 * Requests the timing model asynchronously, by the current device's enum and the model enum loaded
 * for kind 1, once the device and its basic info are both known to exist.
 */
#include "expert/tavro_timing_model_load.h"

#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_fdi_data.h"

void tavro_start_timing_model_load() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (!device || !device->get_basic_info()) return;
    FDI_TIMING_MODEL::get_timing_model_async(device->get_basic_info()->get_device_enum(), 1,
                                             DMGR_UTILITY::get_loaded_timing_model_enum(1), false, false);
}
