#pragma once
// The interfaces under which the fitter-main registry (FMAIN_ENV) keeps a fitter run's
// utilities. The suite and the family modules derive their utilities from them; the registry's
// owner deletes each through its virtual destructor. The operations of each interface come with
// the passes that call them.
class FMAIN_VPR_FACADE {
public:
    virtual ~FMAIN_VPR_FACADE() = default;
};

class FMAIN_DELAY_CHAIN_UTIL_INTERFACE {
public:
    virtual ~FMAIN_DELAY_CHAIN_UTIL_INTERFACE() = default;
};

class FMAIN_RAM_PACKING_CHECK {
public:
    virtual ~FMAIN_RAM_PACKING_CHECK() = default;
};

class FMAIN_MERGE_RAM_OP {
public:
    virtual ~FMAIN_MERGE_RAM_OP() = default;
};

class FMAIN_CLKBUF_FIX_ATOM_NETLIST {
public:
    virtual ~FMAIN_CLKBUF_FIX_ATOM_NETLIST() = default;
};

class FMAIN_CLKGATE_FANOUT_REWIRER {
public:
    virtual ~FMAIN_CLKGATE_FANOUT_REWIRER() = default;
};

class FMAIN_GND_LCELL_MANAGER_INTERFACE {
public:
    virtual ~FMAIN_GND_LCELL_MANAGER_INTERFACE() = default;
};

class FMAIN_DEVICE_MIGRATION_CONSTRAINTS {
public:
    virtual ~FMAIN_DEVICE_MIGRATION_CONSTRAINTS() = default;
};

class FMAIN_LUT_RAM_UTILITY {
public:
    virtual ~FMAIN_LUT_RAM_UTILITY() = default;
};

class FMAIN_RAM_ENABLE_CONVERSION_UTIL {
public:
    virtual ~FMAIN_RAM_ENABLE_CONVERSION_UTIL() = default;
};

class FMAIN_PDC_UTILITY {
public:
    virtual ~FMAIN_PDC_UTILITY() = default;
};
