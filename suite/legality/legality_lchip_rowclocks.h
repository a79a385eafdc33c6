#pragma once
// The chip packer's clock-routing steps (legality_lchip), recorded in the call journal: the
// release of a chip's row-clock routing before a post-route fix-up iteration, and the
// re-attachment of spine-tap clock routing to the sector-level clock gates after their fanouts
// moved: the routing of each gated-clock input that still hangs in another driver's tree is
// removed (with the wires only it used), so that the router connects it from its new gate.
class CDB_CHIP_DB_ENTRY;

void lchip_unroute_rowclocks(CDB_CHIP_DB_ENTRY* chip);
void lchip_rewire_spine_tap_to_sector_level_clk_gate(CDB_CHIP_DB_ENTRY* chip);
