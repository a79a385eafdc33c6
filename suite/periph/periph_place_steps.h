#pragma once
// Periphery steps of the place stage: loading the periphery's early (or late) placement, the transceivers'
// transmit deskew (two families of transceivers), and the configuration clock's set-up for
// partial reconfiguration. Recorded in the call journal and answering from its script.
class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;

class PCC_PERIPH_FLOW {
public:
    static bool early_place_load();
    // The periphery's placement loaded again late, in an incremental place fix-up.
    static bool late_place_load();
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

class CCLK {
public:
    static bool init_pr();
};
