/*
 * Records both power-tile calls in the journal, whose answer decides whether the look-up returns
 * the entry's member or null.
 */
#include "db/db_cdb_mgr.h"

#include "stand_in/stand_in_journal.h"

void CDB_PWR_TILE_SETTING_INFO::set_used_tiles() { journal_record("CDB_PWR_TILE_SETTING_INFO::set_used_tiles"); }

CDB_PWR_TILE_SETTING_INFO* CDB_CHIP_DB_ENTRY::get_pwr_tile_setting_info() {
    return journal_record("CDB_CHIP_DB_ENTRY::get_pwr_tile_setting_info").as_bool() ? &m_pwr_tile_settings : nullptr;
}
