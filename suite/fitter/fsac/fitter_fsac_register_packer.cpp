#include "fitter/fsac/fitter_fsac_register_packer.h"

#include "stand_in/stand_in_journal.h"

namespace {
FSAC_FF_REGISTER_PACKER_OP_INTERFACE* g_op_interface = nullptr;
}  // namespace

void FSAC_FF_REGISTER_PACKER_OP::set_op_interface(FSAC_FF_REGISTER_PACKER_OP_INTERFACE* op_interface) {
    journal_record("FSAC_FF_REGISTER_PACKER_OP::set_op_interface", op_interface ? "object" : "null");
    g_op_interface = op_interface;
}

FSAC_FF_REGISTER_PACKER_OP_INTERFACE* FSAC_FF_REGISTER_PACKER_OP::get_op_interface() { return g_op_interface; }
