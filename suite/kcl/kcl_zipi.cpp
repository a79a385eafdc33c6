/*
 * Answers whether a routing element can hold a register, and which clock element can reach a tile.
 * The constructor walks from device to die to route info and keeps null if a link is missing; the
 * two location queries test that pointer first and then report no zipi or no clock. Both take a
 * location index that is a routing gid read as a signed int.
 */
#include "kcl/kcl_zipi.h"

#include "ddb/ddb_dygr_layout.h"

#include <algorithm>
#include <unordered_set>

namespace ZIPI {

bool is_zipi_family(int family) {
    const DEV_FAMILY_ENUM base = DEV_FAMILY_MANAGER().get_base_family_enum(DEV_FAMILY_ENUM(family));
    return base == DEV_FAMILY_OBDANA || base == DEV_FAMILY_HALVIK;
}

UTIL::UTIL(const DEV_DEVICE* device) {
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    const DYGR_DIE_INFO* dygr = die ? die->get_dygr_die_info() : nullptr;
    m_route_info = dygr ? dygr->get_route_info() : nullptr;
}

// Works on the route info passed in, not on the one kept by the constructor, so it also answers
// for an object built on a null device.
bool UTIL::is_zipi(DEV_GID gid, const DYGR_ROUTE_INFO* route_info, const DYGR_PLACE_INFO*) const {
    return route_info && (gid & DEV_GID_ROUTING_BIT) && route_info->is_zipi_site(gid);
}

LAB_ZIPI_TYPE UTIL::get_lab_zipi_type(int location_index) const {
    // Routing gids carry the top bit and so turn negative as an int; -1 and everything above it is
    // rejected before the cast back.
    if (!m_route_info || location_index >= -1 || !m_route_info->is_zipi_site(DEV_GID(location_index))) return LAB_ZIPI_NONE;
    return m_route_info->get_dev_element_from_gid(DEV_GID(location_index)) == DEV_ELEMENT_LAB_RE ? LAB_ZIPI_LAB_RE : LAB_ZIPI_WIRE;
}

DEV_GID UTIL::get_any_clk_re_gid_for_zipi(int location_index, const std::vector<int>& kinds, int max_depth) const {
    if (!m_route_info || location_index >= -1) return DEV_ILLEGAL_GLOBAL_ID;
    const DYGR_ROUTE_ELEMENT* site = m_route_info->get_route_element(DEV_GID(location_index));
    const DYGR_ROUTE_GRAPH* graph = m_route_info->get_route_graph(0);
    if (!site || !graph) return DEV_ILLEGAL_GLOBAL_ID;
    // Breadth first up the fanin of the tile's pmuxes.
    std::vector<DEV_GID> level;
    for (int index = 0; index < DYGR_LAYOUT::PMUXES_PER_TILE; ++index) {
        const int64_t node = graph->find_node(DYGR_ROUTE_NODE(DEV_ELEMENT_PMUX, site->get_x(), site->get_y(), index));
        if (node >= 0) level.push_back(dygr_gid_of_node(uint32_t(node)));
    }
    // Seeding the set with the pmuxes keeps shared fanin and loops from being queued twice.
    std::unordered_set<DEV_GID> seen(level.begin(), level.end());
    // Depth 0 tests the pmuxes themselves, so max_depth 2 tests elements up to two fanin steps
    // away. Within a level the first match in queue order wins.
    for (int depth = 0; depth <= max_depth && !level.empty(); ++depth) {
        std::vector<DEV_GID> next;
        for (DEV_GID gid : level) {
            if (std::find(kinds.begin(), kinds.end(), int(m_route_info->get_dev_element_from_gid(gid))) != kinds.end()) return gid;
            for (auto it = m_route_info->begin_fanin_gids(gid); it != m_route_info->end_fanin_gids(gid); ++it)
                if (seen.insert(*it).second) next.push_back(*it);
        }
        level = std::move(next);
    }
    return DEV_ILLEGAL_GLOBAL_ID;
}

}  // namespace ZIPI
