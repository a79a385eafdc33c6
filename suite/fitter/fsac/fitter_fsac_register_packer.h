#pragma once
// The register packer of the family-support library and the interface through which a family
// module takes part in it. The packing operations come with the register packer; the module's
// interface object is registered process-wide for the fitter run.
#include "stand_in/stand_in_lifetime.h"

class FSAC_FF_REGISTER_PACKER_OP_INTERFACE {
public:
    virtual ~FSAC_FF_REGISTER_PACKER_OP_INTERFACE() = default;

private:
    STAND_IN_LIFETIME m_lifetime{"FSAC_FF_REGISTER_PACKER_OP_INTERFACE"};
};

class FSAC_FF_REGISTER_PACKER_OP {
public:
    // A packing pass's operation, kept alive around the packing calls it configures; its life is
    // recorded in the call journal with the flag.
    explicit FSAC_FF_REGISTER_PACKER_OP(bool flag) : m_lifetime("FSAC_FF_REGISTER_PACKER_OP", flag ? "true" : "false") {}

    // The family's interface (null clears it); recorded in the call journal.
    static void set_op_interface(FSAC_FF_REGISTER_PACKER_OP_INTERFACE* op_interface);
    static FSAC_FF_REGISTER_PACKER_OP_INTERFACE* get_op_interface();

private:
    STAND_IN_LIFETIME m_lifetime;
};
