#include "ddb/ddb_dygr_packed_rows.h"

const std::pair<uint32_t, DEV_GID>* DYGR_PACKED_ROWS::first_aside_from(size_t position) const {
    const auto kept = std::partition_point(m_aside.begin(), m_aside.end(), [&](const auto& edge) { return edge.first < position; });
    return m_aside.data() + (kept - m_aside.begin());
}
