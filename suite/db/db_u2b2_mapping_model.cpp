/*
 * Clones a model by merging its port map into an empty one, then copying locations and path.
 */
#include "db/db_u2b2_mapping_model.h"

const std::string U2B2_MAPPING_MODEL::s_model_type_string = "U2B2_MAPPING_MODEL";

std::unique_ptr<KDB_MODEL> U2B2_MAPPING_MODEL::clone() const {
    auto copy = std::make_unique<U2B2_MAPPING_MODEL>();
    copy->m_port_map.merge(m_port_map);
    copy->m_locations = m_locations;
    copy->copy_path_from(*this);
    return copy;
}
