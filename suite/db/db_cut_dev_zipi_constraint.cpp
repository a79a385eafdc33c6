/*
 * Translates location texts through a map from name to gid, built once from the first route graph
 * and then searched by exact text.
 */
#include "db/db_cut_dev_zipi_constraint.h"

#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"

CUT_DEV_ZIPI_CONSTRAINT_UTIL::CUT_DEV_ZIPI_CONSTRAINT_UTIL(DEV_FAMILY_ENUM, bool use_current_device) {
    const DEV_DEVICE* device = use_current_device ? DMGR_UTILITY::get_current_device() : nullptr;
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    const DYGR_DIE_INFO* dygr = die ? die->get_dygr_die_info() : nullptr;
    // A gap anywhere in this chain leaves null, and translation then answers the illegal id.
    m_route_info = dygr ? dygr->get_route_info() : nullptr;
}

DEV_GID CUT_DEV_ZIPI_CONSTRAINT_UTIL::translate_location_string_to_gid(std::string_view text) {
    const DYGR_ROUTE_GRAPH* graph = m_route_info ? m_route_info->get_route_graph(0) : nullptr;
    if (!graph) return DEV_ILLEGAL_GLOBAL_ID;
    if (!m_names_loaded) {
        // A flag, not the map's size, marks the load, so a graph without elements is not read
        // again.
        m_names_loaded = true;
        m_gid_by_name.reserve(graph->get_num_elements());
        for (uint32_t node = 0; node < graph->get_num_elements(); ++node) {
            const DEV_GID gid = dygr_gid_of_node(node);
            // If two nodes had the same name, emplace would keep the lower node's gid.
            m_gid_by_name.emplace(m_route_info->get_gid_name(gid), gid);
        }
    }
    const auto found = m_gid_by_name.find(std::string(text));
    return found == m_gid_by_name.end() ? DEV_ILLEGAL_GLOBAL_ID : found->second;
}
