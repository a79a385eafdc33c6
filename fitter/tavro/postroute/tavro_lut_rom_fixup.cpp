#include "postroute/tavro_lut_rom_fixup.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_facade.h"
#include "db/db_acf.h"
#include "db/db_amm.h"
#include "db/db_cut.h"
#include "db/db_hdb_option.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_iterm_drive.h"
#include "tavro_internal_error.h"

#include <memory>

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM LUTROM_OPTION = 1233;
// The inputs that select a cell: one that no signal drives, one that is tied low.
constexpr DB_INPUT_PORT_TYPE UNDRIVEN_SELECT_PORT = DB_INPUT_PORT_TYPE(35);
constexpr DB_INPUT_PORT_TYPE TIED_LOW_SELECT_PORT = DB_INPUT_PORT_TYPE(41);

// The write-side inputs of a LUTRAM: its data in (83) and the ports 109 and 173.
bool is_write_side_input(const CDB_ATOM_ITERM* iterm) {
    const int32_t port = iterm->get_port_type();
    return port == 83 || port == 109 || port == 173;
}

bool fix_up_enabled(const FITCC_ENV* env, const CMP_FACADE* cmp) {
    if (!acf_variable_includes_family(LUTROM_OPTION, env->get_internal_family_code())) return false;
    const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(cmp->get_option_interface(),
                                                                                         LUTROM_OPTION, true);
    return option && option->get_bool_value() && cfg_is_on("tavro_perform_lutram_conversion_at_plan", true);
}

// Disconnects the cell's connected write-side inputs in terminal order; a zipi-marked register left
// without any load by that is deleted. Whether any input was disconnected.
bool disconnect_write_side(CDB_ATOM_NODE& cell, AMM_ATOM_MOD_UTILITY& amm, FITCC_ENV& env) {
    bool disconnected = false;
    for (CDB_ATOM_ITERM* iterm : cell.iterms()) {
        if (!iterm->is_connected() || !is_write_side_input(iterm)) continue;
        const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
        disconnected |= amm.disconnect(iterm);
        CDB_ATOM_NODE* driver = source ? source->get_my_node() : nullptr;
        if (driver && !source->has_fanout() && CUT_ATOM_UTIL::is_zipi_marked_reg(driver)) {
            env.indicate_that_atom_netlist_is_modified(driver->get_id(), false, false);
            amm.delete_atom(driver);
        }
    }
    return disconnected;
}

}  // namespace

void collect_lutrom_fixup_cells(CDB_ATOM_NETLIST::NODE_RANGE atoms, std::vector<CDB_ATOM_NODE*>& cells) {
    for (CDB_ATOM_NODE* atom : atoms) {
        if (!atom->is_lutram() || atom->get_string_hpath().find("FITTER_CREATED_MLAB_CELL") == std::string::npos)
            continue;
        const bool undriven =
            tavro_iterm_drive(atom->get_input_term_by_type(UNDRIVEN_SELECT_PORT, 0)) != TAVRO_ITERM_DRIVE::SIGNAL;
        const bool tied_low =
            tavro_iterm_drive(atom->get_input_term_by_type(TIED_LOW_SELECT_PORT, 0)) == TAVRO_ITERM_DRIVE::CONSTANT_LOW;
        if (undriven || tied_low) cells.push_back(atom);
    }
}

bool TAVRO_EXPERT::fix_up_lutroms() {
    if (!fix_up_enabled(m_env, m_cmp)) return true;
    dump_netlist("dump_lutrom_fixup", "pre_lutrom_fixup_netlist");
    std::vector<CDB_ATOM_NODE*> cells;
    collect_lutrom_fixup_cells(m_env->get_atom_netlist()->modifiable_nodes(CDB_TRAVERSE_HIERARCHY), cells);
    {
        std::unique_ptr<AMM_ATOM_MOD_UTILITY> amm(m_env->create_atom_mod_utility_for_algorithm(9, nullptr));
        TAVRO_ASSERT(amm != nullptr);
        // This utility applies each change at once, so a cell whose inputs were disconnected is
        // reported modified by what was disconnected rather than by what is still connected.
        for (CDB_ATOM_NODE* cell : cells)
            if (disconnect_write_side(*cell, *amm, *m_env))
                m_env->indicate_that_atom_netlist_is_modified(cell->get_id(), false, false);
    }
    dump_netlist("dump_lutrom_fixup", "post_lutrom_fixup_netlist");
    return true;
}
