#pragma once
// The router unloaded at a stage for the life of the object, and released when it goes. The
// construction (with the stage) and the release are recorded in the call journal.
class FITCC_UNLOAD_WRAPPER {
public:
    explicit FITCC_UNLOAD_WRAPPER(int unload_stage);
    ~FITCC_UNLOAD_WRAPPER();
    FITCC_UNLOAD_WRAPPER(const FITCC_UNLOAD_WRAPPER&) = delete;
    FITCC_UNLOAD_WRAPPER& operator=(const FITCC_UNLOAD_WRAPPER&) = delete;
};
