/*
 * Puts a logic cell in front of the enables of RAMs that have both write and read enable
 * connected, for the two families that family_converts accepts. perform_ram_enable_conversion
 * collects those RAMs and runs the dual conversion on each; the dual, write-only and read-only
 * conversions all obtain a cell and leave the rewiring to drive_enables_from.
 */
#include "fitter/fsac/fitter_fsac_ram_enable_conversion.h"

#include "db/db_cdb_atom.h"
#include "ddb/ddb_dev_family.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rdb_table.h"

#include <vector>

FSAC_RAM_ENABLE_CONVERSION_UTIL* FSAC_RAM_ENABLE_CONVERSION_UTIL::s_utility = nullptr;

namespace {

bool enable_is_connected(const CDB_ATOM_NODE* ram, DB_INPUT_PORT_TYPE port) {
    const CDB_ATOM_ITERM* iterm = ram->get_input_term_by_type(port);
    return iterm && iterm->is_connected();
}

bool needs_conversion(const CDB_ATOM_NODE* atom) {
    return atom->is_ram() && enable_is_connected(atom, DB_PORT_WE) && enable_is_connected(atom, DB_PORT_RE);
}

bool family_converts(const FITCC_ENV* env) {
    const DEV_FAMILY_ENUM family = env ? env->get_internal_family_code() : DEV_FAMILY_INVALID;
    return family == DEV_FAMILY_CORVANE || family == DEV_FAMILY_PELKOR;
}

// Dereferences env, so callers must rule out null first. The RAMs are collected before any is
// converted, which keeps the netlist walk clear of the cells and connections that conversion adds.
std::vector<CDB_ATOM_NODE*> rams_to_convert(FITCC_ENV* env) {
    std::vector<CDB_ATOM_NODE*> rams;
    if (CDB_ATOM_NETLIST* netlist = env->get_atom_netlist())
        for (CDB_ATOM_NODE* atom : netlist->modifiable_nodes(CDB_TRAVERSE_HIERARCHY))
            if (needs_conversion(atom)) rams.push_back(atom);
    return rams;
}

}  // namespace

void FSAC_RAM_ENABLE_CONVERSION_UTIL::destroy_utility() {
    // Nulling the pointer after the delete makes a repeated call harmless.
    delete s_utility;
    s_utility = nullptr;
}

FSAC_RAM_ENABLE_CONVERSION_UTIL::FSAC_RAM_ENABLE_CONVERSION_UTIL(FITCC_ENV* env, FITCC_DESIGN* design,
                                                                 std::unique_ptr<FITCC_RDB_TABLE> table)
    : m_env(env), m_design(design), m_rdb_table(std::move(table)) {}

FSAC_RAM_ENABLE_CONVERSION_UTIL::~FSAC_RAM_ENABLE_CONVERSION_UTIL() = default;

bool FSAC_RAM_ENABLE_CONVERSION_UTIL::perform_ram_enable_conversion() {
    // Nothing to convert counts as success, as does a null environment, which family_converts maps
    // to the invalid family.
    if (!family_converts(m_env) || !do_any_block_rams_need_netlist_updates()) return true;
    bool ok = true;
    // The conversion stands left of &&, so one failure does not stop the remaining RAMs from being
    // converted.
    for (CDB_ATOM_NODE* ram : rams_to_convert(m_env)) ok = do_dual_conversion(ram, CDB_RAM_PORT_A) && ok;
    if (m_rdb_table) m_rdb_table->flush();
    return ok;
}

bool FSAC_RAM_ENABLE_CONVERSION_UTIL::do_any_block_rams_need_netlist_updates() {
    return m_env && !rams_to_convert(m_env).empty();
}

bool FSAC_RAM_ENABLE_CONVERSION_UTIL::do_wren_conversion(CDB_ATOM_NODE* ram, CDB_RAM_PORT_ENUM port) {
    CDB_ATOM_NODE* cell = create_enable_and_cell_for_port(ram, port);
    return drive_enables_from(ram, cell ? cell : create_enable_and_cell(ram), true, false);
}

bool FSAC_RAM_ENABLE_CONVERSION_UTIL::do_rden_conversion(CDB_ATOM_NODE* ram, CDB_RAM_PORT_ENUM port) {
    CDB_ATOM_NODE* cell = create_enable_or_cell_for_port(ram, port);
    return drive_enables_from(ram, cell ? cell : create_enable_or_cell(ram), false, true);
}

bool FSAC_RAM_ENABLE_CONVERSION_UTIL::do_dual_conversion(CDB_ATOM_NODE* ram, CDB_RAM_PORT_ENUM port) {
    CDB_ATOM_NODE* cell = create_enable_dual_cell_for_port(ram, port);
    // A null from the per-port creator falls back to the general one; if that is null as well,
    // drive_enables_from returns false.
    return drive_enables_from(ram, cell ? cell : create_enable_dual_cell(ram), true, true);
}

// Every enable asked for must exist as a terminal on the RAM, since it is dereferenced unchecked.
// Cell inputs are filled in list order: with both flags, write enable goes to DATAA and read
// enable to DATAB, while a single enable of either kind goes to DATAA.
bool FSAC_RAM_ENABLE_CONVERSION_UTIL::drive_enables_from(CDB_ATOM_NODE* ram, CDB_ATOM_NODE* cell, bool write, bool read) {
    CDB_ATOM_OTERM* out = cell ? cell->get_output_term_by_type(DB_OPORT_COMBOUT) : nullptr;
    if (!out) return false;
    CDB_ATOM_NETLIST* netlist = ram->get_parent_netlist();
    std::vector<CDB_ATOM_ITERM*> enables;
    if (write) enables.push_back(ram->get_input_term_by_type(DB_PORT_WE));
    if (read) enables.push_back(ram->get_input_term_by_type(DB_PORT_RE));
    const DB_INPUT_PORT_TYPE cell_inputs[] = {DB_PORT_DATAA, DB_PORT_DATAB};
    for (size_t i = 0; i < enables.size(); ++i) {
        CDB_ATOM_ITERM* input = cell->get_input_term_by_type(cell_inputs[i]);
        if (!input) input = cell->add_iterm(cell_inputs[i]);
        // The old source must reach the cell before the enable is moved to the cell's output. In
        // the opposite order the lookup would find that output, and the cell would feed itself.
        if (CDB_ATOM_OTERM* source = enables[i]->get_source(CDB_TRAVERSE_THIS_NETLIST)) netlist->connect(input, source);
        netlist->connect(enables[i], out);
    }
    return true;
}
