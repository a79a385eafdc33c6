#pragma once
// The fitter's list of the design's Zorvel regions, a view over LREGION::MANAGER taken when the
// environment is asked for it: one slot per id from 0 to the largest id, a record where the
// manager holds a region.
#include "fitter/fmain/fitter_lregion.h"

#include <vector>

class FMAIN_XACTO_REGION {
public:
    explicit FMAIN_XACTO_REGION(const LREGION::REGION* region) : m_region(region) {}
    bool get_placement_flag(int index) const { return m_region->get_placement_flag(index); }
    const std::vector<LREGION::BOX>& get_rectangles() const { return m_region->get_boxes(); }
    const std::string& get_name() const { return m_region->get_name(); }

private:
    const LREGION::REGION* m_region;
};

class FMAIN_XACTO_REGION_LIST {
public:
    explicit FMAIN_XACTO_REGION_LIST(const LREGION::MANAGER& manager);
    int get_num_xacto_regions() const { return static_cast<int>(m_slots.size()); }
    // Null for an id without a region, out of range included.
    const FMAIN_XACTO_REGION* get_xr(int id) const;

private:
    std::vector<FMAIN_XACTO_REGION> m_regions;
    std::vector<int> m_slots;  // index into m_regions, -1 for no region
};
