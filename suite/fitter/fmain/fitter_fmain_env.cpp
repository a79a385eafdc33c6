/*
 * Keeps the fitter's shared utilities as raw pointers in one global record. Most setters go
 * through replace_slot, which deletes a different earlier object and then hands over to set_slot,
 * where the call is journaled and the pointer stored. Getters only read the slot and leave no
 * journal entry.
 */
#include "fitter/fmain/fitter_fmain_env.h"

#include "fitter/fmain/fitter_fmain_vpr_facade.h"
#include "stand_in/stand_in_journal.h"

namespace {

// The slots start null. As raw pointers they delete nothing when the process ends, so whatever is
// still registered then is not destroyed from here.
struct REGISTRY {
    CMP_FACADE* cmp = nullptr;
    FMAIN_VPR_FACADE* vpr_facade = nullptr;
    FMAIN_DELAY_CHAIN_UTIL_INTERFACE* delay_chain = nullptr;
    FMAIN_RAM_PACKING_CHECK* ram_packer = nullptr;
    FMAIN_MERGE_RAM_OP* ram_merger = nullptr;
    FMAIN_CLKBUF_FIX_ATOM_NETLIST* clkbuf_fix = nullptr;
    FMAIN_CLKGATE_FANOUT_REWIRER* clkgate_rewirer = nullptr;
    FMAIN_GND_LCELL_MANAGER_INTERFACE* gnd_lcell_manager = nullptr;
    FMAIN_DEVICE_MIGRATION_CONSTRAINTS* migration_constraints = nullptr;
    FMAIN_LUT_RAM_UTILITY* lut_ram = nullptr;
    FMAIN_RAM_ENABLE_CONVERSION_UTIL* ram_enable_conversion = nullptr;
    FMAIN_PDC_UTILITY* pdc = nullptr;
};

// There is no lock around this record, which is why its users must stay on one thread.
REGISTRY g_registry;

// The journal is told only whether an object was given, so its entries do not depend on addresses.
template <class T>
void set_slot(const char* setter, T*& slot, T* object) {
    journal_record(setter, object ? "object" : "null");
    slot = object;
}

// A slot whose utility has no other owner: replacing the utility with another deletes it, which
// nothing else would. Clearing (null) deletes nothing: the caller has deleted it already.
template <class T>
void replace_slot(const char* setter, T*& slot, T* object) {
    // Registering the object already held must not delete it, or the slot would point to freed
    // memory. With A in the slot, setting B deletes A and stores B; setting B again only adds a
    // journal entry. The delete runs before the setter is journaled, so entries made by the old
    // object's destructor come first.
    if (object && slot != object) delete slot;
    set_slot(setter, slot, object);
}

}  // namespace

void FMAIN_ENV::set_cmp_facade(CMP_FACADE* cmp) { set_slot("FMAIN_ENV::set_cmp_facade", g_registry.cmp, cmp); }
CMP_FACADE* FMAIN_ENV::get_cmp_facade() { return g_registry.cmp; }

void FMAIN_ENV::set_vpr20k_facade() {
    // Deleting null does nothing, so the first call needs no test. Until the next line finishes,
    // the slot still holds the old pointer and must not be read.
    delete g_registry.vpr_facade;
    // The facade is built before set_slot runs, so its own journal entry precedes the setter's.
    // The template argument must be spelled out because slot and object have different pointer
    // types.
    set_slot<FMAIN_VPR_FACADE>("FMAIN_ENV::set_vpr20k_facade", g_registry.vpr_facade, new FMAIN_VPR20K_FACADE);
}
FMAIN_VPR_FACADE* FMAIN_ENV::get_vpr_facade() { return g_registry.vpr_facade; }
void FMAIN_ENV::clear_vpr_facade() {
    journal_record("FMAIN_ENV::clear_vpr_facade");
    // A deleted facade left in the slot would be deleted again by the next set_vpr20k_facade.
    g_registry.vpr_facade = nullptr;
}

void FMAIN_ENV::set_delay_chain_util(FMAIN_DELAY_CHAIN_UTIL_INTERFACE* util) {
    replace_slot("FMAIN_ENV::set_delay_chain_util", g_registry.delay_chain, util);
}
FMAIN_DELAY_CHAIN_UTIL_INTERFACE* FMAIN_ENV::get_delay_chain_util() { return g_registry.delay_chain; }

void FMAIN_ENV::set_fmain_ram_packer(FMAIN_RAM_PACKING_CHECK* util) {
    replace_slot("FMAIN_ENV::set_fmain_ram_packer", g_registry.ram_packer, util);
}
FMAIN_RAM_PACKING_CHECK* FMAIN_ENV::get_fmain_ram_packer() { return g_registry.ram_packer; }

void FMAIN_ENV::set_fmain_ram_merger(FMAIN_MERGE_RAM_OP* util) {
    replace_slot("FMAIN_ENV::set_fmain_ram_merger", g_registry.ram_merger, util);
}
FMAIN_MERGE_RAM_OP* FMAIN_ENV::get_fmain_ram_merger() { return g_registry.ram_merger; }

void FMAIN_ENV::set_fmain_clkbuf_fix_atom_netlist(FMAIN_CLKBUF_FIX_ATOM_NETLIST* util) {
    replace_slot("FMAIN_ENV::set_fmain_clkbuf_fix_atom_netlist", g_registry.clkbuf_fix, util);
}
FMAIN_CLKBUF_FIX_ATOM_NETLIST* FMAIN_ENV::get_fmain_clkbuf_fix_atom_netlist() { return g_registry.clkbuf_fix; }

void FMAIN_ENV::set_fmain_clkgate_fanout_rewirer(FMAIN_CLKGATE_FANOUT_REWIRER* util) {
    replace_slot("FMAIN_ENV::set_fmain_clkgate_fanout_rewirer", g_registry.clkgate_rewirer, util);
}
FMAIN_CLKGATE_FANOUT_REWIRER* FMAIN_ENV::get_fmain_clkgate_fanout_rewirer() { return g_registry.clkgate_rewirer; }

void FMAIN_ENV::set_fmain_gnd_lcell_manager(FMAIN_GND_LCELL_MANAGER_INTERFACE* util) {
    replace_slot("FMAIN_ENV::set_fmain_gnd_lcell_manager", g_registry.gnd_lcell_manager, util);
}
FMAIN_GND_LCELL_MANAGER_INTERFACE* FMAIN_ENV::get_fmain_gnd_lcell_manager() { return g_registry.gnd_lcell_manager; }

void FMAIN_ENV::set_fmain_device_migration_constraints_util(FMAIN_DEVICE_MIGRATION_CONSTRAINTS* util) {
    replace_slot("FMAIN_ENV::set_fmain_device_migration_constraints_util", g_registry.migration_constraints, util);
}
FMAIN_DEVICE_MIGRATION_CONSTRAINTS* FMAIN_ENV::get_fmain_device_migration_constraints_util() {
    return g_registry.migration_constraints;
}

// This goes straight to set_slot because a delete here would free an object that its own class
// also deletes.
void FMAIN_ENV::set_lut_ram_utility(FMAIN_LUT_RAM_UTILITY* util) {
    set_slot("FMAIN_ENV::set_lut_ram_utility", g_registry.lut_ram, util);
}
FMAIN_LUT_RAM_UTILITY* FMAIN_ENV::get_lut_ram_utility() { return g_registry.lut_ram; }

void FMAIN_ENV::set_ram_enable_conversion_util(FMAIN_RAM_ENABLE_CONVERSION_UTIL* util) {
    set_slot("FMAIN_ENV::set_ram_enable_conversion_util", g_registry.ram_enable_conversion, util);
}
FMAIN_RAM_ENABLE_CONVERSION_UTIL* FMAIN_ENV::get_ram_enable_conversion_util() {
    return g_registry.ram_enable_conversion;
}

void FMAIN_ENV::set_fmain_pdc_utility(FMAIN_PDC_UTILITY* util) {
    replace_slot("FMAIN_ENV::set_fmain_pdc_utility", g_registry.pdc, util);
}
FMAIN_PDC_UTILITY* FMAIN_ENV::get_fmain_pdc_utility() { return g_registry.pdc; }

bool FMAIN_ENV::has_allocated_interface_objects() {
    // The compiler facade is left out because it is borrowed. Only pointers are tested, so a
    // utility that was deleted but not cleared still counts.
    const REGISTRY& r = g_registry;
    return r.vpr_facade || r.delay_chain || r.ram_packer || r.ram_merger || r.clkbuf_fix || r.clkgate_rewirer ||
           r.gnd_lcell_manager || r.migration_constraints || r.lut_ram || r.ram_enable_conversion || r.pdc;
}
