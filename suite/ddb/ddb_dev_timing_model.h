#pragma once
// Timing-model (corner) enumeration of the stand-in device database.
//
// Three corners exist on every device: the slow-hot default "2_slow_900mv_100c" (the slow model,
// timing-model kind 0), "2_slow_900mv_0c", and the hold-only fast corner "MIN_fast_900mv_0c"
// (timing-model kind 1, model kind 47, 0 C). Parts with voltage identification (part trait 32)
// also offer three vid corners at 850 mV: "2_slow_vid2_100c", "2_slow_vid2_0c" and the hold-only
// "MIN_fast_vid2_100c".
#include <span>
#include <string_view>

enum DEV_TIMING_MODEL_ENUM : int {
    DEV_TIMING_MODEL_INVALID = 0,
    DEV_TIMING_MODEL_SLOW_900MV_100C = 1,
    DEV_TIMING_MODEL_SLOW_900MV_0C = 2,
    DEV_TIMING_MODEL_FAST_900MV_0C = 3,
    DEV_TIMING_MODEL_SLOW_VID2_100C = 4,
    DEV_TIMING_MODEL_SLOW_VID2_0C = 5,
    DEV_TIMING_MODEL_FAST_VID2_100C = 6,
};


// The timing-model kinds of the loaded-model queries (the suite's dat_timing_models values).
enum DEV_DAT_TIMING_MODEL : int { DEV_DAT_TIMING_MODEL_SLOW = 0, DEV_DAT_TIMING_MODEL_FAST = 1 };

inline constexpr int DEV_TIMING_MODEL_KIND_FULL = 0;
inline constexpr int DEV_TIMING_MODEL_KIND_HOLD_ONLY = 47;

struct DEV_TIMING_MODEL_INFO {
    DEV_TIMING_MODEL_ENUM model;
    std::string_view name;
    DEV_DAT_TIMING_MODEL dat_kind;
    int model_kind;        // DEV_TIMING_MODEL_KIND_FULL or _HOLD_ONLY
    int voltage_mv;
    int temperature_c;
    float data_factor;     // element delays relative to the slow-hot corner
    float clock_factor;    // clock-network delays relative to the slow-hot corner
};

// Every corner, the vid ones last.
std::span<const DEV_TIMING_MODEL_INFO> dev_timing_model_catalogue();
bool dev_is_vid_timing_model(DEV_TIMING_MODEL_ENUM model);
const DEV_TIMING_MODEL_INFO* dev_timing_model_info(DEV_TIMING_MODEL_ENUM model);  // null when unknown
