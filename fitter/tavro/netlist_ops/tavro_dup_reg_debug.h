#pragma once
// The debug output of the register duplication. Gated texts need their switch (the verbose or the
// extra-verbose flag) and level-2 debug output; level-2 texts need only the latter. Texts are
// formatted only once they will be printed: an atom argument prints as its hierarchical path, an
// input terminal as the name of its port type, a fanout record as its text form.
#include "db/db_cdb_atom.h"
#include "frame/tavro_debug.h"
#include "netlist_ops/tavro_dup_reg_fanout_info.h"
#include "tavro_internal_error.h"

#include <string>
#include <type_traits>

// The internal errors of the register duplication name this source, whichever file raises them.
inline constexpr const char* DUP_REG_SOURCE_FILE = "fitter/tavro/netlist_ops/tavro_dup_reg_for_retiming";
#define DUP_REG_INTERNAL_ERROR(text) tavro_internal_error((text), DUP_REG_SOURCE_FILE, __LINE__)

bool tavro_dup_reg_debug_on(bool flag);
void tavro_dup_reg_print(const std::string& text);
// The name of the terminal's input port type.
const char* tavro_dup_reg_port_name(const CDB_ATOM_ITERM* iterm);

template <typename T>
decltype(auto) tavro_dup_reg_text_arg(const T& value) {
    if constexpr (std::is_convertible_v<T, const CDB_ATOM_NODE*>) return value->get_string_hpath();
    else if constexpr (std::is_convertible_v<T, const CDB_ATOM_ITERM*>) return tavro_dup_reg_port_name(value);
    else if constexpr (std::is_same_v<T, TAVRO_DUP_REG_FANOUT_INFO>) return value.to_string();
    else return (value);
}

// A text under the verbose or extra-verbose flag.
template <typename... ARGS>
void tavro_dup_reg_debug(bool flag, const char* format, const ARGS&... args) {
    if (tavro_dup_reg_debug_on(flag)) tavro_dup_reg_print(tavro_format(format, tavro_dup_reg_text_arg(args)...));
}

// A level-2 text.
template <typename... ARGS>
void tavro_dup_reg_level2(const char* format, const ARGS&... args) {
    if (tavro_debug_enabled(MSG_D_LEVEL_2)) tavro_debug_text(tavro_format(format, tavro_dup_reg_text_arg(args)...));
}
