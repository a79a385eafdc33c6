// Expansion passes over the logic fabric: carry chains, wide LUTs, LUTRAM outputs, feedback
// inputs and outputs that drive global nets.
#include "rudi/tavro_rudi_expand_passes.h"
#include "rudi/tavro_rudi_keep_lookups.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "ddb/ddb_dmgr.h"
#include "frame/tavro_debug.h"
#include "kcl/kcl_zipi.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int LUT_INPUTS = 6;  // a logic cell with more driven inputs is part of a wider LUT

// Without a current device the answer is false.
bool current_family_has_zipi() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    return device != nullptr && ZIPI::is_zipi_family(device->get_basic_info()->get_family_enum());
}

// The cells of every chain that holds a kept cell, chain after chain in the order of the kept
// cells' ids.
std::vector<CDB_ATOM_NODE*> cells_of_kept_chains(const RUDI_NODE_SET& keep_set) {
    // Remembers the cells gathered so far. If kept cells 5 and 9 share a chain, 5 brings in the
    // whole chain and 9 is skipped, so a chain is listed once however many of its cells are kept.
    KTL_HASH_SET_LITE<CDB_ATOM_NODE*> in_chains;
    std::vector<CDB_ATOM_NODE*> cells;
    for (CDB_ATOM_NODE* atom : rudi_atoms_by_id(keep_set, CUT_LCELL_UTIL::is_atom_part_of_chain)) {
        if (in_chains.contains(atom)) continue;
        for (CDB_ATOM_NODE* cell : CUT_LCELL_UTIL::get_atoms_in_chain(atom))
            if (in_chains.insert(cell).second) cells.push_back(cell);
    }
    return cells;
}

}  // namespace

void expand_chains(CDB_ATOM_NETLIST*, RUDI_NODE_SET& keep_set) {
    if (!cfg_is_on(RUDI_TEXT::EXPAND_CHAINS_INI, true)) return;
    const bool sum_outputs = cfg_is_on(RUDI_TEXT::EXPAND_CHAIN_SUMOUT_INI, true);
    // The device family only supplies the fallback for this option.
    const bool register_drivers = cfg_is_on(RUDI_TEXT::EXPAND_CHAIN_FF_DRIVER_INI, current_family_has_zipi());
    // The list is complete before the first insert, so nothing walks the keep set while it grows.
    // Loads and registers added below do not extend the list; a chain they belong to is picked up
    // in the next sweep.
    for (CDB_ATOM_NODE* cell : cells_of_kept_chains(keep_set)) {
        keep_set.insert(cell);
        if (sum_outputs)
            for (CDB_ATOM_OTERM* oterm : cell->oterms())
                if (oterm->get_any_usage_as(DB_OPORT_SUMOUT)) keep_one_fanout(oterm, keep_set);
        // Chain members that are not logic cells take part in the sum-output step but not in the
        // driver step.
        if (!register_drivers || !cell->is_lcell()) continue;
        // The driver is looked up across the hierarchy, unlike in the other fabric passes, so a
        // register found through a partition boundary is kept too.
        for (const CDB_ATOM_ITERM* iterm : cell->iterms())
            if (CDB_ATOM_NODE* driver = rudi_driver_of(iterm, CDB_TRAVERSE_HIERARCHY); driver && driver->is_ff())
                keep_set.insert(driver);
    }
}

void expand_wide_luts(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set) {
    if (!cfg_is_on(RUDI_TEXT::EXPAND_WIDE_LUTS_INI, true)) return;
    std::vector<CDB_ATOM_NODE*> drivers;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        if (!atom->is_lcell() || !keep_set.contains(atom)) continue;
        // Counts every driven input, including those whose driver is kept already, because the
        // width of the function matters and not what is missing. With seven driven inputs and five
        // drivers kept, 7 > 6 holds and the other two are added; with six driven inputs and no
        // wide-LUT input nothing is.
        int driven = 0;
        bool wide = false;
        drivers.clear();
        for (const CDB_ATOM_ITERM* iterm : atom->iterms()) {
            CDB_ATOM_NODE* driver = rudi_driver_of(iterm);
            if (driver == nullptr) continue;
            ++driven;
            // Reached only for driven inputs, so an unconnected wide-LUT input does not make the
            // cell wide.
            wide = wide || iterm->is_used_as(DB_PORT_WIDE_LUT_IN);
            if (!keep_set.contains(driver)) drivers.push_back(driver);
        }
        if (driven > LUT_INPUTS || wide)
            for (CDB_ATOM_NODE* driver : drivers) keep_set.insert(driver);
    }
}

void expand_lutram_fanout(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set) {
    if (!cfg_is_on(RUDI_TEXT::EXPAND_LUTRAM_FANOUT_INI, true)) return;
    // Each output is settled on its own, so a LUTRAM with several outputs can bring in several
    // loads.
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST))
        if (atom->is_lutram() && keep_set.contains(atom))
            for (CDB_ATOM_OTERM* oterm : atom->oterms()) keep_one_fanout(oterm, keep_set);
}

void expand_qfbk(CDB_ATOM_NETLIST*, RUDI_NODE_SET& keep_set) {
    if (!cfg_is_on(RUDI_TEXT::EXPAND_QFBK_INI, true)) return;
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    if (a2c == nullptr) RUDI_EXPANSION_ERROR(RUDI_TEXT::NO_A2C);
    const KSYM feedback = KSYM::use(KSYM_NAMESPACE_NAME, RUDI_TEXT::QFB_SYMBOL);
    // Collected first, because the loop below iterates over the keep set itself. A register that
    // feeds two cells may be listed twice, which the set absorbs on insertion.
    std::vector<CDB_ATOM_NODE*> registers;
    for (const CDB_ATOM_NODE* atom : keep_set.m_nodes) {
        if (!atom->is_lcell()) continue;
        for (const CDB_ATOM_ITERM* iterm : atom->iterms()) {
            CDB_ATOM_NODE* driver = rudi_driver_of(iterm);
            if (driver == nullptr || !driver->is_ff() || keep_set.contains(driver)) continue;
            const std::vector<KSYM> mapping = a2c->get_atom_mapping(iterm);
            // Only the first mapped symbol decides, and an input without a mapping never matches;
            // the empty test must come first because front() needs an element.
            if (!mapping.empty() && mapping.front() == feedback) registers.push_back(driver);
        }
    }
    for (CDB_ATOM_NODE* reg : registers) keep_set.insert(reg);
}

void rudi_expand_global_fanout(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set) {
    if (!cfg_is_on(RUDI_TEXT::EXPAND_GLOBAL_FANOUT_INI, true)) return;
    size_t added = 0;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        if (!keep_set.contains(atom)) continue;
        for (CDB_ATOM_OTERM* oterm : atom->oterms()) {
            // The global load only selects the output. keep_one_fanout then looks at all its
            // loads, so the one it keeps need not be the global one, and an output with any
            // suitable load kept already adds and counts nothing.
            const auto loads = oterm->fanout(CDB_TRAVERSE_THIS_NETLIST);
            const bool global = std::any_of(loads.begin(), loads.end(), [](const CDB_ATOM_ITERM* load) { return load->is_global(); });
            if (global && keep_one_fanout(oterm, keep_set)) ++added;
        }
    }
    tavro_debug(RUDI_TEXT::GLOBAL_FANOUT, added);
}
