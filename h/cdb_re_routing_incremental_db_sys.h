/*
 * Hands out the three result lists of a routing difference, each behind an internal error until
 * m_performed is set, so that unfilled lists are not taken for a difference without changes.
 */
#pragma once
// The module's reading of a routing difference: only after the difference was computed.
#include "db/db_cdb_re_incremental_db.h"
#include "tavro_assert_at.h"

// The reference is to the member itself and lives no longer than the object.
inline const std::vector<int32_t>& CDB_RE_ROUTING_INCREMENTAL_DB::get_torn_up_route_ids() const {
    if (!m_performed) tavro_internal_error("Must perform diff before accessing results", TAVRO_SOURCE_FILE, 528);
    return m_torn_up;
}

inline const std::vector<int32_t>& CDB_RE_ROUTING_INCREMENTAL_DB::get_new_route_ids() const {
    if (!m_performed) tavro_internal_error("Must perform diff before accessing results", TAVRO_SOURCE_FILE, 528);
    return m_new;
}

inline const std::vector<CDB_RE_ROUTING_DIFF_DETAIL>& CDB_RE_ROUTING_INCREMENTAL_DB::get_detail() const {
    if (!m_performed) tavro_internal_error("Must perform diff before accessing results", TAVRO_SOURCE_FILE, 528);
    return m_detail;
}
