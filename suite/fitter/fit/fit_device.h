#pragma once
// The device of the fitter-API state: grid size, resources, physical locations, supply and demand
// of resource types, regions and extents.
#include "fit_ids.h"
#include "ktl_2d_array.h"

#include <unordered_set>
#include <vector>

namespace FIT {

struct TYPE_ID_HASH {
    size_t operator()(TYPE_ID id) const { return id.value; }
};
using TYPE_ID_SET = std::unordered_set<TYPE_ID, TYPE_ID_HASH>;

struct DEVICE_PHYS_LOC_INFO {
    std::vector<TYPE_ID> types;
    KTL_TIE(types)
};

struct DEVICE {
    int nx = 0;  // grid width in cells
    int ny = 0;  // grid height in cells
    bool is_virtual = false;
    std::vector<int> resource_count;
    std::vector<int> virtual_resource_count;
    std::vector<DEVICE_PHYS_LOC_INFO> phys_loc;
    std::vector<int> phys_loc_index;
    std::vector<KTL_2D_ARRAY<int>> supply_down_left;
    std::vector<TYPE_ID_SET> demand;  // by node type
    std::vector<std::vector<BOX>> regions;
    std::vector<POINT> extents;
    KTL_TIE(nx, ny, is_virtual, resource_count, virtual_resource_count, phys_loc, phys_loc_index, supply_down_left,
            demand, regions, extents)
};

}  // namespace FIT
