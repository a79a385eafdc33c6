#pragma once
// The U2B2 configuration of a chip: atom locations taken over from a chip database entry.
class CDB_CHIP_DB_ENTRY;

class U2B2_CONFIG_CREATOR_MODULE {
public:
    // Sets the configuration's atom locations from the chip entry's netlist (recorded in the call
    // journal).
    static void set_atom_locations(CDB_CHIP_DB_ENTRY* chip);
};
