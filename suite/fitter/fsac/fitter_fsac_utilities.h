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
    // The LUTRAM checks before placement on the current environment's netlist
    // (fitter_fsac_netlist_check.h); also recorded, a scripted failure fails them.
    static bool perform_prefit_lutram_netlist_checks();
private:
    STAND_IN_LIFETIME m_lifetime;
};

// The delay-chain utility body: chain settings on atoms, kept in the atom configuration store
// (an unsigned per chain type, a time for the fake PLL types 414 to 417, stored under type +
// 3000). A write is recorded in the call journal with the atom id, the type and the value, and
// answers true unless a test scripts a refusal, which leaves the atom as it was.
class FSAC_DELAY_CHAIN_UTIL_BODY : public FMAIN_DELAY_CHAIN_UTIL_INTERFACE {
public:
    explicit FSAC_DELAY_CHAIN_UTIL_BODY(DEV_FAMILY_ENUM family);
    DEV_FAMILY_ENUM get_family() const { return m_family; }

    // 0 when the atom carries no setting of the chain.
    unsigned get_delay_chain_unit_value_on_atom(const CDB_ATOM_NODE* atom, int type) const;
    unsigned get_delay_chain_setting_for_time_data(const CDB_ATOM_NODE* atom, int time_type) const;
    bool set_delay_chain_uint_value_on_atom(const CDB_ATOM_NODE* atom, int type, unsigned value);
    bool set_delay_chain_time_value_on_atom(const CDB_ATOM_NODE* atom, int time_type, int value);
    static bool is_fake_pll_enum(int type) { return type >= 414 && type <= 417; }
    static int convert_fake_uint_enum_to_time_enum(int type) { return type + 3000; }
    // The chain's largest legal setting; 0 for a type without a chain.
    static unsigned get_max_delay_chain_setting(int type);
    // The chain's configuration boolean is set on the atom (either value): a user value was read
    // for the chain.
    bool has_user_uint_setting(const CDB_ATOM_NODE* atom, int type) const;
    // The I/O atom carries the DQ setting (418).
    bool is_dq(const CDB_ATOM_NODE* atom) const;
    // The I/O buffer that carries the chain of the atom's pin (the atom itself when it is a
    // buffer); null when the pin has none.
    CDB_ATOM_NODE* get_atom_with_delay_chain_property(CDB_ATOM_NODE* atom, int type) const;
    // The device's chain tables are keyed by chain type and setting, so both are identities.
    static int translate_delay_chain_from_cga_to_dtm(int type) { return type; }
    static int translate_delay_value(int, int value) { return value; }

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
