/*
 * Chooses a region by point-in-box tests over a list, where the first match wins, so the order of
 * the regions matters when boxes overlap. A found region may then be checked against a second set
 * of boxes and replaced by a search from their first corner. Results point into the caller's
 * vector and last only while it is unchanged.
 */
#include "partitioner/tavro_compiler_placed_regions.h"

#include <algorithm>

namespace {

const CDB_ATOM_REGION* first_region_holding(const std::vector<CDB_ATOM_REGION>& regions, int32_t x, int32_t y) {
    auto found = std::find_if(regions.begin(), regions.end(), [&](const CDB_ATOM_REGION& region) {
        return tavro_box_contains(tavro_region_box(region), x, y);
    });
    return found == regions.end() ? nullptr : &*found;
}

}  // namespace

TAVRO_BOX tavro_region_box(const CDB_ATOM_REGION& region) {
    return TAVRO_BOX{{region.x0, region.y0}, {region.x1, region.y1}};
}

// On each axis the larger minimum must not exceed the smaller maximum: 0..4 and 4..9 meet because
// 4 <= 4, while 0..4 and 5..9 do not.
bool tavro_boxes_intersect(const TAVRO_BOX& a, const TAVRO_BOX& b) {
    return std::max(a.m_min_point.x, b.m_min_point.x) <= std::min(a.m_max_point.x, b.m_max_point.x) &&
           std::max(a.m_min_point.y, b.m_min_point.y) <= std::min(a.m_max_point.y, b.m_max_point.y);
}

const CDB_ATOM_REGION* tavro_compiler_placed_region_for(const std::vector<CDB_ATOM_REGION>& regions, int32_t x,
                                                        int32_t y, const std::vector<TAVRO_BOX>* zorvel_boxes) {
    const CDB_ATOM_REGION* region = first_region_holding(regions, x, y);
    if (!region || !zorvel_boxes) return region;
    if (zorvel_boxes->empty()) return nullptr;  // a Zorvel region without a box has no corner to follow
    const TAVRO_BOX box = tavro_region_box(*region);
    const bool meets = std::any_of(zorvel_boxes->begin(), zorvel_boxes->end(),
                                   [&](const TAVRO_BOX& zorvel) { return tavro_boxes_intersect(zorvel, box); });
    if (meets) return region;
    const auto& corner = zorvel_boxes->front().m_min_point;
    return first_region_holding(regions, corner.x, corner.y);
}
