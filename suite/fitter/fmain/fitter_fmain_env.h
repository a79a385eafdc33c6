#pragma once
// The fitter-main registry: process-wide slots for the compiler facade and a fitter run's
// utilities. Whoever registers a utility deletes it and then clears its slot with the setter
// (null), except the placer facade, which the registry makes itself and which is cleared with
// clear_vpr_facade. A utility replaced by another is deleted by the registry, except the compiler
// facade (borrowed) and the LUT-RAM and RAM-enable conversion utilities (their own classes keep
// and delete them). Every setter is recorded in the call journal ("object" or "null"). Host
// thread only.
#include "fitter/fmain/fitter_fmain_interfaces.h"

class CMP_FACADE;

class FMAIN_ENV {
public:
    static void set_cmp_facade(CMP_FACADE* cmp);
    static CMP_FACADE* get_cmp_facade();

    // Makes the suite's placer facade (deleting one made before) and keeps it in its slot.
    static void set_vpr20k_facade();
    static FMAIN_VPR_FACADE* get_vpr_facade();
    static void clear_vpr_facade();  // empties the slot; deleting the facade is the caller's

    static void set_delay_chain_util(FMAIN_DELAY_CHAIN_UTIL_INTERFACE* util);
    static FMAIN_DELAY_CHAIN_UTIL_INTERFACE* get_delay_chain_util();
    static void set_fmain_ram_packer(FMAIN_RAM_PACKING_CHECK* util);
    static FMAIN_RAM_PACKING_CHECK* get_fmain_ram_packer();
    static void set_fmain_ram_merger(FMAIN_MERGE_RAM_OP* util);
    static FMAIN_MERGE_RAM_OP* get_fmain_ram_merger();
    static void set_fmain_clkbuf_fix_atom_netlist(FMAIN_CLKBUF_FIX_ATOM_NETLIST* util);
    static FMAIN_CLKBUF_FIX_ATOM_NETLIST* get_fmain_clkbuf_fix_atom_netlist();
    static void set_fmain_clkgate_fanout_rewirer(FMAIN_CLKGATE_FANOUT_REWIRER* util);
    static FMAIN_CLKGATE_FANOUT_REWIRER* get_fmain_clkgate_fanout_rewirer();
    static void set_fmain_gnd_lcell_manager(FMAIN_GND_LCELL_MANAGER_INTERFACE* util);
    static FMAIN_GND_LCELL_MANAGER_INTERFACE* get_fmain_gnd_lcell_manager();
    static void set_fmain_device_migration_constraints_util(FMAIN_DEVICE_MIGRATION_CONSTRAINTS* util);
    static FMAIN_DEVICE_MIGRATION_CONSTRAINTS* get_fmain_device_migration_constraints_util();
    static void set_lut_ram_utility(FMAIN_LUT_RAM_UTILITY* util);
    static FMAIN_LUT_RAM_UTILITY* get_lut_ram_utility();
    static void set_ram_enable_conversion_util(FMAIN_RAM_ENABLE_CONVERSION_UTIL* util);
    static FMAIN_RAM_ENABLE_CONVERSION_UTIL* get_ram_enable_conversion_util();
    static void set_fmain_pdc_utility(FMAIN_PDC_UTILITY* util);
    static FMAIN_PDC_UTILITY* get_fmain_pdc_utility();

    // True while any utility slot (the facade slot included) holds an object.
    static bool has_allocated_interface_objects();
};
