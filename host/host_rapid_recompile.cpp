/*
 * Reads one INI option and, when it holds an argument that parses, marks the compile as the user's
 * rapid-recompile flow in the shared settings.
 */
#include "host_rapid_recompile.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg_echo.h"
#include "comp/comp_rapid.h"

namespace {
constexpr const char* RAPID_RECOMPILE_OPTION = "kormund_rapid_recompile";
}  // namespace

std::string host_set_rapid_recompile() {
    const std::string argument = cfg_get_value(RAPID_RECOMPILE_OPTION);  // empty: not set
    if (argument.empty()) return {};
    if (!RAPID_RECOMPILE_OP::parse_recompile_argument(argument))
        return std::string("INI ") + RAPID_RECOMPILE_OPTION +
               " needs a snapshot name followed by any of -place_fixup, -place_fixup_bsyn and -hold_fixup, not \"" +
               msg_echo(argument) + "\"";
    // Set only after the argument has parsed, so neither an unset option nor a refused argument
    // turns the flow on.
    rapid_recompile_settings().user_flow = true;
    return {};
}
