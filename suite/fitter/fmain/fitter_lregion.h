#pragma once
// Zorvel regions of the design: each a name, an ordered list of boxes with inclusive corners and
// two placement flags, found by id.
// The process-wide manager holds the regions the project defines (a test fills and clears it).
#include "ktl_geometry.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace LREGION {

using BOX = KTL::BBOX<2, int32_t>;

class REGION {
public:
    explicit REGION(std::vector<BOX> boxes = {}, std::string name = {})
        : m_boxes(std::move(boxes)), m_name(std::move(name)) {}
    const std::vector<BOX>& get_boxes() const { return m_boxes; }
    const std::string& get_name() const { return m_name; }
    // The two leading placement flags (index 0 or 1); a region with either set spans the device.
    bool get_placement_flag(int index) const { return m_placement_flags[index != 0]; }
    void set_placement_flags(bool first, bool second) { m_placement_flags[0] = first, m_placement_flags[1] = second; }

private:
    std::vector<BOX> m_boxes;
    std::string m_name;
    bool m_placement_flags[2] = {false, false};
};

class MANAGER {
public:
    static MANAGER* get();
    // Null for an id that names no region.
    const REGION* get_region_by_id(int32_t id) const;
    // The regions by ascending id.
    const std::map<int32_t, REGION>& get_regions() const { return m_regions; }
    void set_region(int32_t id, REGION region) { m_regions[id] = std::move(region); }
    void clear() { m_regions.clear(); }

private:
    std::map<int32_t, REGION> m_regions;
};

}  // namespace LREGION
