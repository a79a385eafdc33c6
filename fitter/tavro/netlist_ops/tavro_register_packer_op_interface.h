#pragma once
// The module's part in the suite's register packer: one object per fitter run, handed to
// FSAC_FF_REGISTER_PACKER_OP::set_op_interface. Its packing hooks come with the register packer.
#include "fitter/fsac/fitter_fsac_register_packer.h"

class TAVRO_REGISTER_PACKER_OP_INTERFACE : public FSAC_FF_REGISTER_PACKER_OP_INTERFACE {};
