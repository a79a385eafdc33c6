// The fitter utilities of a run: created in their fixed order at initialisation, released in
// theirs at shut-down.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "expert/tavro_main.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_workaround_notes.h"
#include "netlist_ops/tavro_clkgate_fanout_rewirer.h"
#include "netlist_ops/tavro_register_packer_op_interface.h"
#include "periphery/tavro_periphery_placement_util.h"
#include "plan/tavro_ram_enable_conversion_util.h"

#include <new>

// Held by this pointer alone and not through a registry slot, so the release deletes it directly.
TAVRO_PERIPHERY_PLACEMENT_UTIL* s_periphery_placement_util = nullptr;
// The same object is also known to FSAC_FF_REGISTER_PACKER_OP, so both pointers have to be cleared
// when it is deleted.
TAVRO_REGISTER_PACKER_OP_INTERFACE* s_register_packer_op_interface = nullptr;

namespace {

// Deletes the utility a registry slot holds, then clears the slot.
template <class T>
void release_registered(T* (*get)(), void (*set)(T*)) {
    // An empty slot is skipped and a released one is set to null, so a second release does
    // nothing. The slot still holds the pointer while the destructor runs.
    if (T* utility = get()) {
        delete utility;
        set(nullptr);
    }
}

}  // namespace

// Also needs s_env to be set, because the last step goes through it. The registered objects are
// owned by the run from here on, and tavro_release_fitter_lifetime_objects is what deletes them.
void tavro_create_fitter_utilities(CMP_FACADE* cmp) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "TAVRO_EXPERT::Create fitter utilities", 0x7fffffff, "Prefit - Other");
    FITCC_ENV* env = FITCC_ENV::get_env();
    // Both tests stand before the first allocation, so a run that fails them has registered no
    // utility yet.
    if (!env) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_MAIN_SOURCE, "FITCC_ENV::get_env() != NULL");
    if (!env->get_cmp()) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_MAIN_SOURCE, "FITCC_ENV::get_env()->get_cmp() != NULL");
    // The family comes from the environment's own facade, not from the cmp argument, which is only
    // passed on to FMAIN_ENV.
    const DEV_FAMILY_ENUM family = env->get_cmp()->get_device_family();

    // The facade and the environment are published before the first utility is constructed, and
    // the release withdraws them only after the utilities are deleted, so they are in place for
    // the utilities' whole life.
    FMAIN_ENV::set_cmp_facade(cmp);
    fsac_bin_set_env(env);

    FITCC_ENV::set_atom_dup_util(new FSAC_ATOM_DUP_UTILITY);
    FITCC_ENV::set_lut_ram_conversion_util(new FSAC_LUT_RAM_CONVERSION_UTIL(env));
    FMAIN_ENV::set_delay_chain_util(new FSAC_DELAY_CHAIN_UTIL_BODY(family));
    s_register_packer_op_interface = new TAVRO_REGISTER_PACKER_OP_INTERFACE;
    FSAC_FF_REGISTER_PACKER_OP::set_op_interface(s_register_packer_op_interface);
    FMAIN_ENV::set_vpr20k_facade();
    FMAIN_ENV::set_fmain_ram_packer(new FSAC_RAM_PACKING_CHECK_BODY(env));
    FMAIN_ENV::set_fmain_ram_merger(new FSAC_PK_MERGE_RAM_OP_BODY(env, true));
    FMAIN_ENV::set_fmain_clkbuf_fix_atom_netlist(new FSAC_CLKBUF_FIX_ATOM_NETLIST(env));
    FMAIN_ENV::set_fmain_clkgate_fanout_rewirer(new TAVRO_CLKGATE_FANOUT_REWIRER(env));
    FMAIN_ENV::set_fmain_gnd_lcell_manager(new FSAC_GND_LCELL_MANAGER(env));
    FMAIN_ENV::set_fmain_device_migration_constraints_util(new FSAC_DEVICE_MIGRATION_CONSTRAINTS_BODY(env));
    FITCC_LUT_RAM_UTILITY::create_utility(cfg_is_on("fitter_enable_full_opportunistic_dout_regpack_for_lutram") ? 0 : 6);
    TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_utility();
    FMAIN_ENV::set_fmain_pdc_utility(new FITCC_PDC_UTILITY);
    s_periphery_placement_util = new TAVRO_PERIPHERY_PLACEMENT_UTIL;

    // Hints that s_env already holds are kept; replacing them here would lose the pointer to the
    // old object.
    if (!s_env->get_register_packing_hints_for_vpr()) {
        // The nothrow form returns null when memory runs out, so the failure reaches the internal
        // error below with its own text. The plain allocations above throw std::bad_alloc instead.
        auto* hints = new (std::nothrow) FITCC_REGISTER_PACKING_HINTS_FOR_VPR;
        if (!hints) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_MAIN_SOURCE, "fitcc_rp_hints");
        s_env->set_register_packing_hints_for_vpr(hints);
    }
}

void tavro_release_fitter_lifetime_objects() {
    tavro_debug_text("Deleting all memory required to exist until the end of the fitter...");
    // The facade is cleared through its own function because its setter takes no pointer, so
    // release_registered does not fit it.
    if (FMAIN_VPR_FACADE* facade = FMAIN_ENV::get_vpr_facade()) {
        delete facade;
        FMAIN_ENV::clear_vpr_facade();
    }
    // Deleting a null pointer does nothing, so no test is needed when the run stopped before
    // creating this object.
    delete s_periphery_placement_util;
    s_periphery_placement_util = nullptr;
    release_registered(&FMAIN_ENV::get_fmain_ram_packer, &FMAIN_ENV::set_fmain_ram_packer);
    release_registered(&FMAIN_ENV::get_fmain_ram_merger, &FMAIN_ENV::set_fmain_ram_merger);
    release_registered(&FMAIN_ENV::get_fmain_clkbuf_fix_atom_netlist, &FMAIN_ENV::set_fmain_clkbuf_fix_atom_netlist);
    release_registered(&FMAIN_ENV::get_fmain_clkgate_fanout_rewirer, &FMAIN_ENV::set_fmain_clkgate_fanout_rewirer);
    release_registered(&FMAIN_ENV::get_fmain_gnd_lcell_manager, &FMAIN_ENV::set_fmain_gnd_lcell_manager);
    release_registered(&FMAIN_ENV::get_fmain_device_migration_constraints_util,
                       &FMAIN_ENV::set_fmain_device_migration_constraints_util);
    // Destroying the utility and clearing FMAIN_ENV's slot are separate steps; without the second,
    // the slot could keep pointing at the deleted object.
    if (FITCC_LUT_RAM_UTILITY::get_utility()) {
        FITCC_LUT_RAM_UTILITY::destroy_utility();
        FMAIN_ENV::set_lut_ram_utility(nullptr);
    }
    release_registered(&FMAIN_ENV::get_fmain_pdc_utility, &FMAIN_ENV::set_fmain_pdc_utility);
    // The two process-wide slots of FITCC_ENV are cleared as well: a later run that stops before
    // it creates utilities must not find (and delete again) the ones deleted here.
    release_registered(&FITCC_ENV::get_atom_dup_util, &FITCC_ENV::set_atom_dup_util);
    release_registered(&FITCC_ENV::get_lut_ram_conversion_util, &FITCC_ENV::set_lut_ram_conversion_util);
    if (FSAC_RAM_ENABLE_CONVERSION_UTIL::get_utility()) {
        FSAC_RAM_ENABLE_CONVERSION_UTIL::destroy_utility();
        FMAIN_ENV::set_ram_enable_conversion_util(nullptr);
    }
    release_registered(&FMAIN_ENV::get_delay_chain_util, &FMAIN_ENV::set_delay_chain_util);
    // tavro_create_fitter_utilities does not set this function, yet it is reset with the rest so
    // that it does not outlast the run.
    FITCC_ENV::set_fitcc_device_factory_fn(nullptr);
    if (s_register_packer_op_interface) {
        delete s_register_packer_op_interface;
        s_register_packer_op_interface = nullptr;
        FSAC_FF_REGISTER_PACKER_OP::set_op_interface(nullptr);
    }
    // These two undo the first settings of tavro_create_fitter_utilities and come after the
    // deletes, so a destructor that asks for the environment or the facade can still find it.
    fsac_bin_set_env(nullptr);
    FMAIN_ENV::set_cmp_facade(nullptr);
    // s_env may be null here, when a run stopped before making it. The hints are freed through
    // s_env, so this function has to run before s_env itself is deleted.
    if (s_env) {
        tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::REGPACKING_HINTS_FOR_VPR>("fit_regpack", 66200,
                                                                                   "Remove regpacking hints for VPR");
        if (s_env->get_register_packing_hints_for_vpr()) s_env->free_register_packing_hints_for_vpr();
    }
    // This catches a registration without a matching release: a utility newly added to
    // tavro_create_fitter_utilities needs its own step above, or a run ends here if FMAIN_ENV
    // still counts it.
    if (FMAIN_ENV::has_allocated_interface_objects())
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_MAIN_SOURCE, "!FMAIN_ENV::has_allocated_interface_objects()");
}
