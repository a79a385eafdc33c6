#pragma once
// The chip packer's release of a chip's row-clock routing before a post-route fix-up iteration
// (legality_lchip). Recorded in the call journal.
class CDB_CHIP_DB_ENTRY;

void lchip_unroute_rowclocks(CDB_CHIP_DB_ENTRY* chip);
