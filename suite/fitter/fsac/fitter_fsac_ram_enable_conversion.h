#pragma once
// The RAM-enable conversion of the family-support library: a family module derives its utility
// from it, makes one per fitter run, keeps it in s_utility and registers it with FMAIN_ENV.
//
// perform_ram_enable_conversion works on internal families 15 and 52 only: each RAM whose write
// and read enables are both connected gets one dual enable cell from the family's hooks (the
// per-port hook first, the plain one when that makes none); the cell's inputs take the two
// enables' sources and its output drives both enables. A RAM the family makes no cell for is
// left as it is. The cell's logic function is the family's mask.
#include "fitter/fmain/fitter_fmain_interfaces.h"
#include "stand_in/stand_in_lifetime.h"

#include <memory>

class CDB_ATOM_NODE;
class FITCC_DESIGN;
class FITCC_ENV;
class FITCC_RDB_TABLE;

// The port of a RAM block whose enables are converted.
enum CDB_RAM_PORT_ENUM : int { CDB_RAM_PORT_A = 0, CDB_RAM_PORT_B = 1 };

class FSAC_RAM_ENABLE_CONVERSION_UTIL : public FMAIN_RAM_ENABLE_CONVERSION_UTIL {
public:
    static FSAC_RAM_ENABLE_CONVERSION_UTIL* s_utility;  // the run's utility; null when none

    static FSAC_RAM_ENABLE_CONVERSION_UTIL* get_utility() { return s_utility; }
    // Deletes the utility and empties s_utility; clearing FMAIN_ENV's slot is the caller's.
    static void destroy_utility();

    // The environment and design are borrowed; the table of netlist modifications is the
    // utility's.
    FSAC_RAM_ENABLE_CONVERSION_UTIL(FITCC_ENV* env, FITCC_DESIGN* design, std::unique_ptr<FITCC_RDB_TABLE> table);
    ~FSAC_RAM_ENABLE_CONVERSION_UTIL() override;
    // The rows of the netlist modifications the cells made.
    const FITCC_RDB_TABLE* get_rdb_table() const { return m_rdb_table.get(); }

    // True unless a conversion found no cell it needed.
    virtual bool perform_ram_enable_conversion();
    // Some RAM has both enables connected.
    virtual bool do_any_block_rams_need_netlist_updates();
    // Drive the write enable, the read enable, or both from a new cell.
    virtual bool do_wren_conversion(CDB_ATOM_NODE* ram, CDB_RAM_PORT_ENUM port);
    virtual bool do_rden_conversion(CDB_ATOM_NODE* ram, CDB_RAM_PORT_ENUM port);
    virtual bool do_dual_conversion(CDB_ATOM_NODE* ram, CDB_RAM_PORT_ENUM port);

    // The family's cells. The per-port and inverter hooks may make none (null).
    virtual CDB_ATOM_NODE* create_enable_or_cell_for_port(CDB_ATOM_NODE* ram, CDB_RAM_PORT_ENUM port) = 0;
    virtual CDB_ATOM_NODE* create_enable_or_cell(CDB_ATOM_NODE* ram) = 0;
    virtual CDB_ATOM_NODE* create_enable_and_cell_for_port(CDB_ATOM_NODE* ram, CDB_RAM_PORT_ENUM port) = 0;
    virtual CDB_ATOM_NODE* create_enable_and_cell(CDB_ATOM_NODE* ram) = 0;
    virtual CDB_ATOM_NODE* create_enable_dual_cell(CDB_ATOM_NODE* ram) = 0;
    virtual CDB_ATOM_NODE* create_enable_dual_cell_for_port(CDB_ATOM_NODE* ram, CDB_RAM_PORT_ENUM port) = 0;
    virtual CDB_ATOM_NODE* create_enable_inverter_cell(CDB_ATOM_NODE* ram) = 0;

protected:
    FITCC_ENV* m_env;
    FITCC_DESIGN* m_design;
    std::unique_ptr<FITCC_RDB_TABLE> m_rdb_table;

private:
    // Connects the cell's inputs to the enables' sources and drives the enables from it.
    bool drive_enables_from(CDB_ATOM_NODE* ram, CDB_ATOM_NODE* cell, bool write, bool read);

    STAND_IN_LIFETIME m_lifetime{"FSAC_RAM_ENABLE_CONVERSION_UTIL"};
};
