// The steps of fitter initialisation that work on the design and the process: the carry-chain
// registers of zipi families, the error count of the default report and the memory debug line.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_mem.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_main.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "kcl/kcl_zipi.h"

namespace {

// The current device's family; DEV_FAMILY_INVALID while no device is current.
DEV_FAMILY_ENUM current_device_family() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    return device ? device->get_basic_info()->get_family_enum() : DEV_FAMILY_INVALID;
}

// The register that drives the chain input of a logic cell, when it is not zipi-marked yet.
CDB_ATOM_NODE* unmarked_register_feeding_chain(const CDB_ATOM_NODE* atom) {
    if (!atom->is_lcell()) return nullptr;
    const CDB_ATOM_ITERM* chain_input = atom->get_input_term_by_type(DB_PORT_DATAB, 0);
    const CDB_ATOM_OTERM* source = chain_input ? chain_input->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    CDB_ATOM_NODE* driver = source ? source->get_my_node() : nullptr;
    return driver && driver->is_ff() && !CUT_ATOM_UTIL::is_zipi_marked_reg(driver) ? driver : nullptr;
}

}  // namespace

void tavro_force_carry_chain_registers_to_zipi() {
    if (!ZIPI::is_zipi_family(current_device_family())) return;
    CDB_ATOM_NETLIST* netlist = s_env->get_atom_netlist();
    int forced = 0;
    if (netlist) {
        for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            CDB_ATOM_NODE* reg = unmarked_register_feeding_chain(atom);
            if (!reg) continue;
            reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
            s_env->indicate_that_atom_netlist_is_modified(reg->get_id(), false, false);
            ++forced;
        }
    }
    tavro_debug("Forced %d carry chain registers to ZIPI mode", forced);
}

int tavro_query_default_report() {
    int errors = 0;
    msg_get_default_report()->get_msg_count(MSG_POST_TYPE_ERROR, errors);
    return errors;
}

void tavro_debug_memory_usage_after_initialize() {
    if (!cfg_is_on("debug_msg")) return;
    const float peak = static_cast<float>(mem_info_get_process_peak_virtual_used() / 1e9);
    const float current = static_cast<float>(mem_info_get_process_current_virtual_used() / 1e9);
    tavro_debug("Memory usage after initialize_fitter: peak %.2f gb, current %.2f gb", peak, current);
}
