/*
 * Gates and prints the texts of the debug templates; text passes through "%s", so a percent sign
 * in a path prints as is.
 */
#include "netlist_ops/tavro_dup_reg_debug.h"

#include "db/db_port_type_symbols.h"

bool tavro_dup_reg_debug_on(bool flag) { return flag && tavro_debug_enabled(MSG_D_LEVEL_2); }

void tavro_dup_reg_print(const std::string& text) { msg_local_vdebug_no_checking_impl(TAVRO_MODULE_TAG, "%s", text.c_str()); }

const char* tavro_dup_reg_port_name(const CDB_ATOM_ITERM* iterm) {
    return dsym_enum_to_string<DB_INPUT_PORT_TYPE>(iterm->get_port_type(), 1);
}
