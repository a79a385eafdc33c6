#include "legality/legality_lchip_rowclocks.h"

#include "stand_in/stand_in_journal.h"

void lchip_unroute_rowclocks(CDB_CHIP_DB_ENTRY* chip) {
    journal_record("lchip_unroute_rowclocks", chip ? "chip" : "null");
}

void lchip_rewire_spine_tap_to_sector_level_clk_gate(CDB_CHIP_DB_ENTRY* chip) {
    journal_record("lchip_rewire_spine_tap_to_sector_level_clk_gate", chip ? "chip" : "null");
}
