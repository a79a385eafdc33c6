/*
 * Creates the objects that the register packer asks this module for. The I/O packer is held in a
 * member until it is replaced or deleted, whereas the listener is only handed out through the
 * caller's vector.
 */
#include "netlist_ops/tavro_register_packer_op_interface.h"

#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_register_packer_clk_region_callback.h"
#include "tavro_internal_error.h"

#include <new>

FSAC_IO_REGISTER_PACKER_INTERFACE* TAVRO_REGISTER_PACKER_OP_INTERFACE::create_io_register_packer(FITCC_ENV* env,
                                                                                                FITCC_DESIGN* design) {
    delete_register_packers();  // a packer made earlier would otherwise be lost
    m_io_register_packer = new FSAC_ZAVAR_IO_REGISTER_PACKER_OP(env, design);
    return m_io_register_packer;
}

void TAVRO_REGISTER_PACKER_OP_INTERFACE::create_register_packer_legality_listeners(
    std::vector<FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER*>& listeners) {
    TAVRO_ASSERT(listeners.empty());
    // The nothrow form returns null when memory runs out, so that the assertion below reports it
    // instead of an exception.
    auto* listener = new (std::nothrow) TAVRO_REGISTER_PACKER_CLK_REGION_CALLBACK(FITCC_ENV::get_env()->get_internal_family_code());
    TAVRO_ASSERT(listener);
    listeners.push_back(listener);
}

void TAVRO_REGISTER_PACKER_OP_INTERFACE::delete_register_packers() {
    delete m_io_register_packer;
    // Clearing the pointer makes a repeated call harmless, since deleting null does nothing.
    m_io_register_packer = nullptr;
}
