/*
 * Keeps one process-wide table of atom locations, created on first use; setting locations from a
 * chip is only recorded in the journal.
 */
#include "db/db_u2b2_cfg.h"

#include "stand_in/stand_in_journal.h"

void U2B2_CONFIG_CREATOR_MODULE::set_atom_locations(CDB_CHIP_DB_ENTRY* chip) {
    journal_record("U2B2_CONFIG_CREATOR_MODULE::set_atom_locations", chip ? "chip" : "null");
}

U2B2_CFG_DB_MANAGER* U2B2_CFG_DB_MANAGER::get_instance() {
    static U2B2_CFG_DB_MANAGER manager;
    return &manager;
}

void U2B2_CFG_DB_MANAGER::reset() {
    m_atom_netlist_size = 0;
    m_locations.clear();
}
