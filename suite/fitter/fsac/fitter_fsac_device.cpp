/*
 * Answers whether the die offers an element kind by scanning its place blocks up to the first
 * match; a missing device or place info gives false.
 */
#include "fitter/fsac/fitter_fsac_device.h"

#include "ddb/ddb_dygr_place.h"
#include "fitter/fitcc/fitter_fitcc_device.h"

#include <algorithm>

bool FSAC_DEVICE::has_at_least_one_element_of_type(DEV_ELEMENT_ENUM kind) const {
    const DYGR_PLACE_INFO* place_info = m_device ? m_device->get_place_info() : nullptr;
    if (!place_info) return false;
    const auto blocks = place_info->get_place_blocks();
    return std::any_of(blocks.begin(), blocks.end(), [kind](const DYGR_PLACE_BLOCK& block) { return block.get_element_enum() == kind; });
}
