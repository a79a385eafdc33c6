#pragma once
// Zipi (registers in the routing fabric): which families have them, and the per-device answers
// about zipi sites. A zipi site is a routing element that can hold a register: wires (kinds 279
// and 281) and LAB routing inputs (kind 282).
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr.h"

#include <vector>

class DEV_DEVICE;

namespace ZIPI {

// Base families 29 and 50 place registers in the routing fabric.
bool is_zipi_family(int family);

enum LAB_ZIPI_TYPE : int {
    LAB_ZIPI_NONE = 0,    // not a zipi site
    LAB_ZIPI_WIRE = 1,    // a register on a wire
    LAB_ZIPI_LAB_RE = 2,  // a register on a LAB routing input
};

class UTIL {
public:
    // Built on a device; a null device (or one without routing data) answers "no zipi" throughout.
    explicit UTIL(const DEV_DEVICE* device);

    bool is_zipi(DEV_GID gid, const DYGR_ROUTE_INFO* route_info, const DYGR_PLACE_INFO* place_info) const;
    // The zipi type of a location index (a routing gid below -1); LAB_ZIPI_NONE for any other.
    LAB_ZIPI_TYPE get_lab_zipi_type(int location_index) const;
    // The nearest clock element of one of the kinds that feeds the pmuxes of the location's tile,
    // searched up the clock tree at most max_depth steps; DEV_ILLEGAL_GLOBAL_ID when none.
    DEV_GID get_any_clk_re_gid_for_zipi(int location_index, const std::vector<int>& kinds, int max_depth) const;

private:
    const DYGR_ROUTE_INFO* m_route_info = nullptr;
};

}  // namespace ZIPI
