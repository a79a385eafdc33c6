/*
 * Keeps one process-wide current device together with the timing corner loaded for each
 * timing-model kind. Setting a device resets both corners and then empties the timing-model cache,
 * so a corner chosen by hand must be set after the device. Readers take the mutex shared, writers
 * take it exclusively. The root-node queries combine the current device with the loaded corner and
 * ask FDI_TIMING_MODEL for the tables.
 */
#include "ddb/ddb_dmgr.h"

#include "ddb/ddb_fdi_data.h"

#include <array>
#include <mutex>
#include <shared_mutex>

namespace {

struct DMGR_STATE {
    std::shared_mutex mutex;
    std::shared_ptr<DEV_DEVICE> device;
    std::array<DEV_TIMING_MODEL_ENUM, 2> loaded{DEV_TIMING_MODEL_INVALID, DEV_TIMING_MODEL_INVALID};
};

DMGR_STATE& state() {
    static DMGR_STATE s;
    return s;
}

// Guards the subscript of loaded, whose two slots are the kinds 0 and 1.
bool is_kind(int kind) { return kind == DEV_DAT_TIMING_MODEL_SLOW || kind == DEV_DAT_TIMING_MODEL_FAST; }

}  // namespace

// The raw pointer carries no ownership and the lock ends with the call; a caller that must keep
// the device across a switch needs get_current_device_shared.
DEV_DEVICE* DMGR_UTILITY::get_current_device() {
    std::shared_lock lock(state().mutex);
    return state().device.get();
}

std::shared_ptr<DEV_DEVICE> DMGR_UTILITY::get_current_device_shared() {
    std::shared_lock lock(state().mutex);
    return state().device;
}

void DMGR_UTILITY::set_current_device(std::shared_ptr<DEV_DEVICE> device) {
    {
        std::unique_lock lock(state().mutex);
        // Read before the move, which leaves device null.
        const bool present = device != nullptr;
        state().device = std::move(device);
        state().loaded = {present ? DEV_TIMING_MODEL_SLOW_900MV_100C : DEV_TIMING_MODEL_INVALID,
                          present ? DEV_TIMING_MODEL_FAST_900MV_0C : DEV_TIMING_MODEL_INVALID};
    }
    // Runs once the block above has released the mutex.
    FDI_TIMING_MODEL::clear_cache();
}

DEV_TIMING_MODEL_ENUM DMGR_UTILITY::get_loaded_timing_model_enum(int kind) {
    std::shared_lock lock(state().mutex);
    return state().device && is_kind(kind) ? state().loaded[kind] : DEV_TIMING_MODEL_INVALID;
}

void DMGR_UTILITY::set_loaded_timing_model_enum(int kind, DEV_TIMING_MODEL_ENUM model) {
    if (!is_kind(kind)) return;
    std::unique_lock lock(state().mutex);
    state().loaded[kind] = model;
}

const DTM_ROOT_NODE* DMGR_UTILITY::retrieve_dtm_root_node(bool fast) {
    return retrieve_dtm_root_node_for_model(fast ? DEV_DAT_TIMING_MODEL_FAST : DEV_DAT_TIMING_MODEL_SLOW);
}

const DTM_ROOT_NODE* DMGR_UTILITY::retrieve_dtm_root_node_for_model(int kind) {
    const DEV_DEVICE* device = get_current_device();
    const DEV_TIMING_MODEL_ENUM model = get_loaded_timing_model_enum(kind);
    if (!device || model == DEV_TIMING_MODEL_INVALID) return nullptr;
    // The cache keeps the model alive for as long as the device stays current.
    auto timing_model = FDI_TIMING_MODEL::get_timing_model(device->get_basic_info()->get_device_enum(), kind, model);
    return timing_model ? timing_model->get_dtm_root_node() : nullptr;
}
