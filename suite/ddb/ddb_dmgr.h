#pragma once
// The current device and its loaded timing models. The host sets the device once per compile (tests
// switch it); the module reads it from any thread while it is not being switched.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_timing_model.h"

#include <memory>

class DTM_ROOT_NODE;

class DMGR_UTILITY {
public:
    static DEV_DEVICE* get_current_device();
    static std::shared_ptr<DEV_DEVICE> get_current_device_shared();
    // Makes the device current (null clears it) and loads its default corners: the slow-hot model
    // for kind 0 and the fast model for kind 1. Forgets the timing models of the previous device.
    static void set_current_device(std::shared_ptr<DEV_DEVICE> device);

    // The loaded model of a timing-model kind (0 slow, 1 fast); DEV_TIMING_MODEL_INVALID when
    // there is no current device or nothing is loaded for the kind.
    static DEV_TIMING_MODEL_ENUM get_loaded_timing_model_enum(int kind);
    static void set_loaded_timing_model_enum(int kind, DEV_TIMING_MODEL_ENUM model);

    // Root nodes of the delay-chain tables: of the loaded slow model (of the fast one when asked),
    // and of the loaded model of a timing-model kind. Null when that model is not loaded.
    static const DTM_ROOT_NODE* retrieve_dtm_root_node(bool fast);
    static const DTM_ROOT_NODE* retrieve_dtm_root_node_for_model(int kind);
};
