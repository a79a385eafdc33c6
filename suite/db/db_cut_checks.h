#pragma once
// Netlist checks and reports of the netlist utilities (`CUT_UTIL`, one class for all of them):
// those the fitter runs before a device is chosen and the check of the location assignments
// before placement are recorded in the call journal and answered from its script; the name checks
// of a finished netlist are real (db_cut_names.cpp).
class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;

// Whether the latches of the netlist are sane; the flag selects nothing in this stand-in.
bool cut_sanity_check_latch_info(CDB_ATOM_NETLIST* netlist, bool report);

class CUT_UTIL {
public:
    // Reports the I/O information of a device migration.
    static void report_migration_io_info();
    // Checks the user's location assignments against the chip.
    static bool validate_location_assignments(CDB_CHIP_DB_ENTRY* chip);
    // Atoms with the same hierarchical name, and output terminals with the same name (their
    // atom's hierarchical name, port type and index); the count found goes to the call journal.
    static void check_duplicate_atom_names(const CDB_ATOM_NETLIST* netlist);
    static void check_duplicate_oterm_names(const CDB_ATOM_NETLIST* netlist);
};
