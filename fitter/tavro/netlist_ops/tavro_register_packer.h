#pragma once
// Register packing before placement: the module's gates, order of steps and profile bins around
// the suite's register packer, with the periphery floorplan rerun that base family 29 needs once
// registers sit in I/O cells.
#include "fitter/fsac/fitter_fsac_register_packer.h"

class CDB_ATOM_NETLIST;
class FITCC_ENV;

class TAVRO_REGISTER_PACKER {
public:
    // Packing of the kind; true on success, and without work when "tavro_enable_regpack" or
    // "tavro_enable_all_prefit_ops" is off or every partition can skip the fitter. Kinds 0 and 1
    // run the simplified opportunistic packing only; kind 3 runs user packing, then the
    // opportunistic packing. Internal error "fpp_success" when the floorplan rerun fails.
    static bool do_packing(FITCC_ENV* env, FSAC::REGPACK_TYPE type);
    // Aggressive RAM register packing under the same gates.
    static bool do_packing_with_u2b2(FITCC_ENV* env);
    // Packing for location and region constraints; skipped (true) when no register has one and
    // "tavro_allow_early_exit_skip_of_user_regpack" is on. Internal error "env" without one.
    static bool pack_user_registers(FITCC_ENV* env, FSAC_FF_REGISTER_PACKER_OP* packer);
    // Some register (not carrying status bit 46) has a location lock of source 9 or a region.
    static bool has_location_constrained_register(FITCC_ENV* env);
    // Some register is an input, output or output-enable I/O register.
    static bool has_io_register(CDB_ATOM_NETLIST* netlist);
};
