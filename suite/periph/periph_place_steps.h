#pragma once
// Periphery steps of the place stage: loading the periphery's early (or late) placement, the transceivers'
// transmit deskew (two families of transceivers), and the configuration clock's set-up for
// partial reconfiguration. Recorded in the call journal and answering from its script.
#include "ddb/ddb_dev_element.h"

#include <string>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_CHIP_DB_ENTRY;

class PCC_PERIPH_FLOW {
public:
    static bool early_place_load();
    // The periphery's placement loaded again late, in an incremental place fix-up.
    static bool late_place_load();
    // The periphery floorplan before register packing (periph_floorplan.h), when the periphery is
    // ready for it (the script's answer, ready by default); answers whether it is.
    static bool pre_regpack();
    // The periphery floorplan again after packing put registers into I/O cells (it places them
    // beside their buffers); the script's answer, success by default.
    static bool post_plan_rerun_fpp();
};

class HSSI_HV_TX_DESKEW_OP {
public:
    HSSI_HV_TX_DESKEW_OP(CDB_CHIP_DB_ENTRY* chip, CDB_ATOM_NETLIST* netlist) : m_chip(chip), m_netlist(netlist) {}
    bool init();  // whether the design has transmit channels to deskew (none unless scripted)
    bool work();

private:
    CDB_CHIP_DB_ENTRY* m_chip;
    CDB_ATOM_NETLIST* m_netlist;
};

class HSSI_PK_TX_DESKEW_OP {
public:
    explicit HSSI_PK_TX_DESKEW_OP(CDB_ATOM_NETLIST* netlist) : m_netlist(netlist) {}
    bool init();  // as above
    bool work();

private:
    CDB_ATOM_NETLIST* m_netlist;
};

// The periphery clock model. The clocks of the registers packed into I/O cells are counted per
// clock region (the place-graph attribute 162 of the register's site); a region takes at most
// CLOCKS_PER_REGION distinct clocks (the drivers of the registers' clock inputs).
class CCLK {
public:
    static constexpr int CLOCKS_PER_REGION = 2;

    static bool init_pr();
    // Whether the register's clock may reach the site: its region holds the clock already or has
    // room for one more. When not, the messages say why, the refusal first, then one line per
    // clock the region holds.
    static bool can_use_clocks(const CDB_ATOM_NODE* reg, DEV_GID target, const CDB_ATOM_NODE* io,
                               std::vector<std::string>& messages);
    // Records the register's clock as used in the site's region (recorded in the call journal).
    static void use_clocks(const CDB_ATOM_NODE* reg, DEV_GID target);
    // Forgets every clock use (a new compile).
    static void clear_clock_use();
};
