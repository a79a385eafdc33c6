// The prefit operations and the placer flow of the place stage are not built yet: each prints its
// "not built yet" line and answers from the call journal.
#include "tavro_expert.h"
#include "tavro_placeholder.h"

bool TAVRO_EXPERT::place_pre_vpr() { return tavro_not_built_yet("TAVRO_EXPERT::place_pre_vpr"); }

bool TAVRO_EXPERT::run_place(TAVRO_PCA_DEVICE_HOLDER pca_device) {
    return tavro_not_built_yet("TAVRO_EXPERT::run_place", pca_device ? "device data" : "no device data");
}
