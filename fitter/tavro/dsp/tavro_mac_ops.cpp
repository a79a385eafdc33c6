/*
 * Hands the physical MAC merge to the placeholder and returns its answer.
 */
#include "dsp/tavro_mac_ops.h"

#include "frame/tavro_placeholder.h"

bool TAVRO_MAC_MERGE_PHYSICAL_OP::do_transformation() {
    return tavro_not_built_yet("TAVRO_MAC_MERGE_PHYSICAL_OP::do_transformation");
}
