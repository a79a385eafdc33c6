/*
 * Builds the logic cells that combine a RAM's enable signals, each one defined by a fixed 64-bit
 * LUT mask. The OR, AND and dual makers differ only in name suffix and mask; they share
 * create_masked_cell, which has create_enable_cell make and register the cell and then sets the
 * mask. The hooks that make no cell return null, so a caller has to accept that result. A single
 * instance is shared through s_utility, and creating a second while it is set is an internal
 * error.
 */
#include "plan/tavro_ram_enable_conversion_util.h"

#include "comp/comp_facade.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_atom_iname.h"
#include "db/db_cut.h"
#include "db/db_hdb_name.h"
#include "ddb/ddb_dev_family.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rdb_table.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "tavro_internal_error.h"

#include <memory>

namespace {

// Every four-bit group is 0001, so bit i is set only when the two low bits of i are both 0: bits
// 0, 4, 8 and so on.
constexpr uint64_t AND_MASK = 0x1111111111111111ull;
// Every group is 0111, so bit i is clear only when the two low bits of i are both 1, as in bits 3
// and 7.
constexpr uint64_t OR_MASK = 0x7777777777777777ull;
// The pattern repeats every eight bits, with bit i set when i modulo 8 is 0, 1 or 2.
constexpr uint64_t DUAL_MASK = 0x0707070707070707ull;
constexpr int ACTION_CREATED = 1;

void check_family(const FITCC_ENV* env) {
    const DEV_FAMILY_ENUM family = env->get_internal_family_code();
    if (family != DEV_FAMILY_CORVANE && family != DEV_FAMILY_PELKOR) TAVRO_INTERNAL_ERROR("Unsupported family");
}

}  // namespace

// A null environment is tolerated here and gives a null design; the assertion in
// create_enable_cell catches it on first use.
TAVRO_RAM_ENABLE_CONVERSION_UTIL::TAVRO_RAM_ENABLE_CONVERSION_UTIL(FITCC_ENV* env)
    : FSAC_RAM_ENABLE_CONVERSION_UTIL(env, env ? env->get_design() : nullptr, std::make_unique<FITCC_RDB_TABLE>(env)) {}

void TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_utility() {
    // Overwriting the pointer would lose the utility it already holds.
    if (s_utility) TAVRO_INTERNAL_ERROR("s_utility == NULL");
    s_utility = new TAVRO_RAM_ENABLE_CONVERSION_UTIL(FITCC_ENV::get_env());
    FMAIN_ENV::set_ram_enable_conversion_util(s_utility);
}

CDB_ATOM_NODE* TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_or_cell_for_port(CDB_ATOM_NODE*, CDB_RAM_PORT_ENUM) {
    return nullptr;
}

CDB_ATOM_NODE* TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_or_cell(CDB_ATOM_NODE* ram) {
    return create_masked_cell(ram, "RAM_ENABLE_OR", OR_MASK);
}

CDB_ATOM_NODE* TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_and_cell_for_port(CDB_ATOM_NODE*, CDB_RAM_PORT_ENUM) {
    return nullptr;
}

CDB_ATOM_NODE* TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_and_cell(CDB_ATOM_NODE* ram) {
    return create_masked_cell(ram, "RAM_ENABLE_AND", AND_MASK);
}

CDB_ATOM_NODE* TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_dual_cell(CDB_ATOM_NODE* ram) {
    return create_masked_cell(ram, "RAM_ENABLE_DUAL", DUAL_MASK);
}

CDB_ATOM_NODE* TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_dual_cell_for_port(CDB_ATOM_NODE*, CDB_RAM_PORT_ENUM) {
    return nullptr;
}

CDB_ATOM_NODE* TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_inverter_cell(CDB_ATOM_NODE*) { return nullptr; }

CDB_ATOM_NODE* TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_masked_cell(CDB_ATOM_NODE* ram, const char* suffix, uint64_t mask) {
    // The check comes first because create_enable_cell uses the RAM for its name and its netlist.
    if (!ram) TAVRO_INTERNAL_ERROR("atom != NULL");
    CDB_ATOM_NODE* cell = create_enable_cell(ram, suffix);
    check_family(m_env);
    CDB_LUTMASK lutmask;
    // Six inputs need 2^6 = 64 mask bits, exactly the width of the constants.
    lutmask.set_value(6, mask);
    CUT_LCELL_UTIL::set_sum_lutmask(cell, lutmask, false);
    return cell;
}

CDB_ATOM_NODE* TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_enable_cell(CDB_ATOM_NODE* ram, const char* suffix) {
    TAVRO_ASSERT(m_env && m_design);  // made without a fitter run, the utility makes no cell
    // The RAM gets an instance name if it has none, so the new cell's name always has a base.
    HDB_INSTANCE_NAME* ram_name = cdb_get_or_create_instance_name(m_env->get_cmp()->get_hdb_namespace(), ram);
    HDB_INSTANCE_NAME* name = m_design->create_unique_synthesized_name(ram_name, suffix, true);
    name->flags() |= HDB_INSTANCE_NAME::FLAG_SYNTHESIZED;
    check_family(m_env);

    CDB_ATOM_NODE* cell = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, false);
    cell->set_instance_name(name->get_name());
    ram->get_parent_netlist()->add_node(cell);
    // The output must exist before the modification record, which stores its port type. No input
    // is connected here.
    CDB_ATOM_OTERM* out = cell->add_oterm(DB_OPORT_COMBOUT);

    FITCC_RDB_NETLIST_MOD modification(cell->get_instance_name(), cell->get_wysiwyg_type(), ACTION_CREATED, 0, 0);
    modification.set_source_port(out->get_port_type());
    m_rdb_table->add_netlist_modification(modification);
    // Insertion into the design comes last, once the cell has its name, netlist and output.
    m_design->insert_atom(cell, true, true);
    return cell;
}
