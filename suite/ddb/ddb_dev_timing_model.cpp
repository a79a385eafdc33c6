/*
 * Holds the constant table of timing corners and answers lookups by model value.
 */
#include "ddb/ddb_dev_timing_model.h"

#include <array>

namespace {

// Factors are relative to the first row, the slow-hot corner at 1.0: an element delay of 100 there
// becomes 95 in the 900 mV, 0 C slow corner, and a clock delay of 100 becomes 96.
constexpr std::array MODELS = std::to_array<DEV_TIMING_MODEL_INFO>({
    {DEV_TIMING_MODEL_SLOW_900MV_100C, "2_slow_900mv_100c", DEV_DAT_TIMING_MODEL_SLOW,
     DEV_TIMING_MODEL_KIND_FULL, 900, 100, 1.0f, 1.0f},
    {DEV_TIMING_MODEL_SLOW_900MV_0C, "2_slow_900mv_0c", DEV_DAT_TIMING_MODEL_SLOW, DEV_TIMING_MODEL_KIND_FULL,
     900, 0, 0.95f, 0.96f},
    {DEV_TIMING_MODEL_FAST_900MV_0C, "MIN_fast_900mv_0c", DEV_DAT_TIMING_MODEL_FAST,
     DEV_TIMING_MODEL_KIND_HOLD_ONLY, 900, 0, 0.6f, 0.65f},
    {DEV_TIMING_MODEL_SLOW_VID2_100C, "2_slow_vid2_100c", DEV_DAT_TIMING_MODEL_SLOW, DEV_TIMING_MODEL_KIND_FULL,
     850, 100, 1.06f, 1.05f},
    {DEV_TIMING_MODEL_SLOW_VID2_0C, "2_slow_vid2_0c", DEV_DAT_TIMING_MODEL_SLOW, DEV_TIMING_MODEL_KIND_FULL, 850,
     0, 1.01f, 1.01f},
    {DEV_TIMING_MODEL_FAST_VID2_100C, "MIN_fast_vid2_100c", DEV_DAT_TIMING_MODEL_FAST,
     DEV_TIMING_MODEL_KIND_HOLD_ONLY, 850, 100, 0.7f, 0.72f},
});

}  // namespace

std::span<const DEV_TIMING_MODEL_INFO> dev_timing_model_catalogue() { return MODELS; }

// Relies on the enumeration order: the vid corners are 4 to 6, so a non-vid corner numbered after
// them would count as vid.
bool dev_is_vid_timing_model(DEV_TIMING_MODEL_ENUM model) { return model >= DEV_TIMING_MODEL_SLOW_VID2_100C; }

const DEV_TIMING_MODEL_INFO* dev_timing_model_info(DEV_TIMING_MODEL_ENUM model) {
    // DEV_TIMING_MODEL_INVALID has no row, so it falls through to null as well.
    for (const DEV_TIMING_MODEL_INFO& row : MODELS)
        if (row.model == model) return &row;
    return nullptr;
}
