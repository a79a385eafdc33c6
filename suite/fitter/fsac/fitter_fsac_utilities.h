#pragma once
// The family-support (FSAC) bodies of the fitter run's utilities, made by the family module at
// the start of a run and registered in FITCC_ENV and FMAIN_ENV. They record their life in the
// call journal (with the constructor's arguments); their operations come with the passes that
// call them.
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dev_family.h"
#include "fitter/fitcc/fitter_fitcc_utilities.h"
#include "fitter/fmain/fitter_fmain_interfaces.h"
#include "stand_in/stand_in_lifetime.h"

class FITCC_DEVICE;
class FITCC_ENV;

class FSAC_ATOM_DUP_UTILITY : public FITCC_ATOM_DUP_UTILITY {
private:
    STAND_IN_LIFETIME m_lifetime{"FSAC_ATOM_DUP_UTILITY"};
};

class FSAC_LUT_RAM_CONVERSION_UTIL : public FITCC_LUT_RAM_CONVERSION_UTIL {
public:
    explicit FSAC_LUT_RAM_CONVERSION_UTIL(FITCC_ENV* env);
    // The LUTRAM checks before placement (recorded; answers from the script).
    static bool perform_prefit_lutram_netlist_checks();
private:
    STAND_IN_LIFETIME m_lifetime;
};

class FSAC_DELAY_CHAIN_UTIL_BODY : public FMAIN_DELAY_CHAIN_UTIL_INTERFACE {
public:
    explicit FSAC_DELAY_CHAIN_UTIL_BODY(DEV_FAMILY_ENUM family);
    DEV_FAMILY_ENUM get_family() const { return m_family; }
private:
    DEV_FAMILY_ENUM m_family;
    STAND_IN_LIFETIME m_lifetime;
};

class FSAC_RAM_PACKING_CHECK_BODY : public FMAIN_RAM_PACKING_CHECK {
public:
    explicit FSAC_RAM_PACKING_CHECK_BODY(FITCC_ENV* env);
private:
    STAND_IN_LIFETIME m_lifetime;
};

class FSAC_PK_MERGE_RAM_OP_BODY : public FMAIN_MERGE_RAM_OP {
public:
    FSAC_PK_MERGE_RAM_OP_BODY(FITCC_ENV* env, bool merge);
private:
    STAND_IN_LIFETIME m_lifetime;
};

class FSAC_CLKBUF_FIX_ATOM_NETLIST : public FMAIN_CLKBUF_FIX_ATOM_NETLIST {
public:
    explicit FSAC_CLKBUF_FIX_ATOM_NETLIST(FITCC_ENV* env);
private:
    STAND_IN_LIFETIME m_lifetime;
};

class FSAC_GND_LCELL_MANAGER : public FMAIN_GND_LCELL_MANAGER_INTERFACE {
public:
    explicit FSAC_GND_LCELL_MANAGER(FITCC_ENV* env);
private:
    STAND_IN_LIFETIME m_lifetime;
};

class FSAC_DEVICE_MIGRATION_CONSTRAINTS_BODY : public FMAIN_DEVICE_MIGRATION_CONSTRAINTS {
public:
    explicit FSAC_DEVICE_MIGRATION_CONSTRAINTS_BODY(FITCC_ENV* env);
private:
    STAND_IN_LIFETIME m_lifetime;
};

// The environment that the family-support operations work on (recorded; null unbinds).
void fsac_bin_set_env(FITCC_ENV* env);

// The suite's maker of the fitter's device view, handed to FITCC_ENV: a view over the current
// device's die (none without one); the caller owns it.
FITCC_DEVICE* fsac_device_factory_fn(FITCC_ENV* env);

class CUT_MAC_UNIFIED_UTIL;

// Register-packing helpers: port widths of DSP atoms as the merge passes count them, and the sweep
// before user packing.
class FSAC_RP_UTIL {
public:
    // The MAC's width of the input port, or more when the atom has terminals of the port beyond
    // it (a clock port with terminals for clocks not yet used counts them).
    static int get_kdsp_input_port_width(const CUT_MAC_UNIFIED_UTIL* mac_util, const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port);
    // Removes inverters and wire LUTs where registers could be packed (recorded; answers nothing).
    static void sweep_inverters_and_wire_luts_at_packable_boundaries();
};
