/*
 * Decides whether register packing runs at all and drives the packer through its steps. The entry
 * points first test the gates, then run the periphery's preparation, then build a packer, and
 * release the packer's permanent data once that object is gone. Full packing goes through user
 * packing before opportunistic packing, and a failure in one step stops the ones after it. The two
 * netlist scans decide whether work can be skipped or the periphery floorplan must be redone.
 */
#include "netlist_ops/tavro_register_packer.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut_register_kind.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rapid_recompile.h"
#include "fitter/fitcc/fitter_prefit_ops.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_debug.h"
#include "periph/periph_place_steps.h"
#include "tavro_internal_error.h"

namespace {

constexpr const char* REGPACK_CATEGORY = "Prefit - Regpack";
// The atom status bit that keeps a register out of the constrained-register scan.
constexpr uint32_t UNCONSTRAINED_REGISTER_BIT = 46;

// Both options default to on, so an absent setting leaves packing enabled; either one being off is
// enough to disable it.
bool packing_disabled() {
    return !cfg_is_on("tavro_enable_regpack", true) || !cfg_is_on("tavro_enable_all_prefit_ops", true) ||
           FITCC_RAPID_RECOMPILE_UTILITY::all_partitions_can_skip_fitter();
}

bool current_device_is_obdana() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    return device && device->get_basic_info()->get_base_family_enum() == DEV_FAMILY_OBDANA;
}

bool counts_as_constrained(const FITCC_DESIGN& design, const CDB_ATOM_NODE* reg) {
    // The legality test must come first, as it guards the read of the status bit.
    if (CDB_ATOM_NODE::bit_is_legal(UNCONSTRAINED_REGISTER_BIT) && reg->get_bit(UNCONSTRAINED_REGISTER_BIT)) return false;
    const FMAIN_LOCATION_CONSTRAINT constraint = design.get_atom_location_constraint(reg->get_id());
    // Either kind of constraint suffices; a region id of -1 means that no region is set.
    return constraint.has_locked_constraint(FMAIN_CONSTRAINT_SOURCE_LOCATION_LOCK) || constraint.get_region_id() != -1;
}

bool pack_opportunistically(FSAC_FF_REGISTER_PACKER_OP& packer) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Register Packing (Opportunistic)", BIN_LEVEL, REGPACK_CATEGORY);
    return packer.pack_registers_opportunistically();
}

}  // namespace

bool TAVRO_REGISTER_PACKER::do_packing(FITCC_ENV* env, FSAC::REGPACK_TYPE type) {
    if (packing_disabled()) return true;
    const bool ready = PCC_PERIPH_FLOW::pre_regpack();
    bool result = false;
    {
        // The block ends the packer's life before free_permanent_data() below, so the packer is
        // not left alive over data already released.
        FSAC_FF_REGISTER_PACKER_OP packer(false);
        // Other kinds return the simplified packing's result directly, without timing analysis,
        // user packing or the floorplan rerun.
        if (type != FSAC::REGPACK_OPPORTUNISTIC)
            return FSAC::pack_registers_opportunistically_simplified(env, env->get_atom_mod_drc(), type);
        packer.perform_timing_analysis();
        // The chain stops at the first false: when the preparation failed, neither packing step
        // runs and the result is false.
        result = ready && pack_user_registers(env, &packer) && pack_opportunistically(packer);
    }
    FSAC_FF_REGISTER_PACKER_OP::free_permanent_data();

    // This depends on the registers now in the netlist and not on `result`, so the rerun also
    // happens after a failed packing.
    if (current_device_is_obdana() && has_io_register(env->get_atom_netlist())) {
        const bool fpp_success = PCC_PERIPH_FLOW::post_plan_rerun_fpp();
        TAVRO_ASSERT(fpp_success);
    }
    return result;
}

bool TAVRO_REGISTER_PACKER::do_packing_with_u2b2(FITCC_ENV*) {
    if (packing_disabled()) return true;
    const bool ready = PCC_PERIPH_FLOW::pre_regpack();
    bool result = false;
    {
        FSAC_FF_REGISTER_PACKER_OP packer(true);
        // When the preparation fails, the result stays false and the packer is destroyed unused.
        if (ready) result = packer.pack_ram_register_aggressively();
    }
    FSAC_FF_REGISTER_PACKER_OP::free_permanent_data();
    return result;
}

bool TAVRO_REGISTER_PACKER::pack_user_registers(FITCC_ENV* env, FSAC_FF_REGISTER_PACKER_OP* packer) {
    TAVRO_ASSERT(env);
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Register Packing (User)", BIN_LEVEL, REGPACK_CATEGORY);
    // With the early-exit option off, the sweep and the packer run even when no register is
    // constrained.
    if (!has_location_constrained_register(env) && cfg_is_on("tavro_allow_early_exit_skip_of_user_regpack", true))
        return true;
    {
        // The inner block closes this profile bin before packing starts, so the bin measures the
        // sweep alone.
        GEN_PROFILER sweep(TAVRO_MODULE_TAG, "Sweep inverters and wire LUTs at packable boundaries", BIN_LEVEL, REGPACK_CATEGORY);
        FSAC_RP_UTIL::sweep_inverters_and_wire_luts_at_packable_boundaries();
    }
    return packer->initialize_and_sweep_netlist() && packer->pack_registers_due_to_location_assignments();
}

bool TAVRO_REGISTER_PACKER::has_location_constrained_register(FITCC_ENV* env) {
    const FITCC_DESIGN* design = env->get_design();
    CDB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    // Without a design or netlist the answer is false, which lets pack_user_registers() take its
    // early exit.
    if (!design || !netlist) return false;
    for (const CDB_ATOM_NODE* atom : netlist->cnodes(CDB_TRAVERSE_HIERARCHY))
        if (atom->is_ff() && counts_as_constrained(*design, atom)) return true;
    return false;
}

bool TAVRO_REGISTER_PACKER::has_io_register(CDB_ATOM_NETLIST* netlist) {
    if (!netlist) return false;
    for (const CDB_ATOM_NODE* atom : netlist->cnodes(CDB_TRAVERSE_HIERARCHY))
        if (CUT_REGISTER_UTIL::is_io_register_kind(CUT_REGISTER_UTIL::get_register_kind(atom))) return true;
    return false;
}
