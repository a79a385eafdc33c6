#pragma once
// The module's part in the suite's register packer: one object per fitter run, handed to
// FSAC_FF_REGISTER_PACKER_OP::set_op_interface. It makes the I/O register packer (owned from
// creation to delete_register_packers; a new one replaces and deletes the last) and the
// clock-region legality listener. Not copyable: the packer it holds has one owner.
#include "fitter/fsac/fitter_fsac_register_packer.h"

class TAVRO_REGISTER_PACKER_OP_INTERFACE : public FSAC_FF_REGISTER_PACKER_OP_INTERFACE {
public:
    TAVRO_REGISTER_PACKER_OP_INTERFACE() = default;
    TAVRO_REGISTER_PACKER_OP_INTERFACE(const TAVRO_REGISTER_PACKER_OP_INTERFACE&) = delete;
    TAVRO_REGISTER_PACKER_OP_INTERFACE& operator=(const TAVRO_REGISTER_PACKER_OP_INTERFACE&) = delete;

    FSAC_IO_REGISTER_PACKER_INTERFACE* create_io_register_packer(FITCC_ENV* env, FITCC_DESIGN* design) override;
    // Appends one clock-region listener for the current environment's family. Internal error
    // "listeners.empty()" when the vector holds listeners already.
    void create_register_packer_legality_listeners(std::vector<FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER*>& listeners) override;
    void delete_register_packers() override;
};
