#include "ddb/ddb_dygr_packed_rows.h"

DEV_GID DYGR_PACKED_ROWS::aside(size_t position) const {
    const auto kept = std::partition_point(m_aside.begin(), m_aside.end(), [&](const auto& edge) { return edge.first < position; });
    return kept->second;
}
