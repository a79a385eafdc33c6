/*
 * Gives regions stored in a dense vector a lookup by id through a slot table.
 */
#include "fitter/fmain/fitter_xacto_region.h"

FMAIN_XACTO_REGION_LIST::FMAIN_XACTO_REGION_LIST(const LREGION::MANAGER& manager) {
    for (const auto& [id, region] : manager.get_regions()) {
        if (id < 0) continue;
        if (static_cast<size_t>(id) >= m_slots.size()) m_slots.resize(static_cast<size_t>(id) + 1, -1);
        // The size before the append is the new record's index: ids 0 and 3 give slots {0, -1, -1,
        // 1}.
        m_slots[static_cast<size_t>(id)] = static_cast<int>(m_regions.size());
        m_regions.emplace_back(&region);
    }
}

const FMAIN_XACTO_REGION* FMAIN_XACTO_REGION_LIST::get_xr(int id) const {
    if (id < 0 || id >= get_num_xacto_regions() || m_slots[static_cast<size_t>(id)] < 0) return nullptr;
    return &m_regions[static_cast<size_t>(m_slots[static_cast<size_t>(id)])];
}
