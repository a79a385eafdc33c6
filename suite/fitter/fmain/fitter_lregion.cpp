/*
 * Regions live in one function-local instance, built on the first call and shared by every caller.
 */
#include "fitter/fmain/fitter_lregion.h"

namespace LREGION {

MANAGER* MANAGER::get() {
    static MANAGER manager;
    return &manager;
}

const REGION* MANAGER::get_region_by_id(int32_t id) const {
    const auto found = m_regions.find(id);
    return found == m_regions.end() ? nullptr : &found->second;
}

}  // namespace LREGION
