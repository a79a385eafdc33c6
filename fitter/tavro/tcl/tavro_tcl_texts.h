#pragma once
// The exact texts of the Tcl command handlers: profile bins and their group, the INI options the
// commands override or read, the overrides of each resynthesis command in the order they are
// made, the debug lines and the interpreter results of the commands' errors.
#include <string_view>

// One INI option set for the duration of a command.
struct TAVRO_TCL_INI_SETTING {
    const char* name;
    std::string_view value;  // the empty text leaves the option unset
};

namespace TCL_TEXT {

inline constexpr const char* GROUP = "TAVRO_TCL";
inline constexpr const char* BIN_APL = "TAVRO_APL";
inline constexpr const char* BIN_PART = "TAVRO_PART";
inline constexpr const char* BIN_PRE_PLACE = "TAVRO_PRE_PLACE";
inline constexpr const char* BIN_PCA = "TAVRO_PCA";
inline constexpr const char* BIN_PORT_TRANSLATION = "Port Translation";
inline constexpr const char* BIN_IRSPAR = "ECO Route Hold Fixup (IRSPAR)";
inline constexpr const char* BIN_OPTIMIZE_TBFF = "ECO Optimize TBFF and PW";
inline constexpr const char* BIN_CLEAR_TBFF = "ECO Clear TBFF and PW";
inline constexpr const char* BIN_RESYNTHESIS = "ECO Incremental Resynthesis";
inline constexpr const char* BIN_RETIMING = "ECO Incremental Retiming";
inline constexpr const char* BIN_REROUTE = "ECO Incremental Reroute";
inline constexpr const char* BIN_REPLACE = "ECO Incremental Replace";
inline constexpr const char* BIN_BYPASS_REMOVAL = "ECO Incremental Bypass Removal";
inline constexpr const char* BIN_USEFUL_SKEW = "ECO Incremental Useful Skew";
inline constexpr const char* BIN_REMOVE_WIRELUTS = "ECO Remove Wireluts on Core to Peripharal path";
inline constexpr const char* BIN_POST_ROUTE = "ECO Post Route Physical Synthesis";

inline constexpr const char* OPTION_ENABLE_SKEW_OPT = "tavro_tcl_enable_skew_opt";
inline constexpr const char* OPTION_MAX_ITERATION = "bsyn_post_route_max_iteration";
inline constexpr const char* OPTION_SKEW_OPT = "bsyn_run_post_route_skewopt";
inline constexpr const char* OPTION_ZIPI_TRICKS = "bsyn_post_route_zipi_tricks";
inline constexpr const char* OPTION_ZIPI_FLOW = "bsyn_run_post_route_zipi_flow";
inline constexpr const char* OPTION_SETUP_GUARD_SWITCH = "set_bsyn_remove_wirelut_setup_guard";
inline constexpr const char* OPTION_SETUP_GUARD = "bsyn_remove_wirelut_setup_guard";
inline constexpr const char* OPTION_HOLD_GUARD_SWITCH = "set_bsyn_remove_wirelut_hold_guard";
inline constexpr const char* OPTION_HOLD_GUARD = "bsyn_remove_wirelut_hold_guard";

inline constexpr TAVRO_TCL_INI_SETTING RESYNTHESIS_OVERRIDES[] = {
    {"bsyn_irtm", "off"}, {"bsyn_lut_rot", "on"}, {"bsyn_pr_resyn", "on"}, {"bsyn_wirelut_removal", "off"}};
inline constexpr TAVRO_TCL_INI_SETTING RETIMING_OVERRIDES[] = {
    {"bsyn_irtm", "on"}, {"bsyn_lut_rot", "off"}, {"bsyn_pr_resyn", "off"}, {"bsyn_wirelut_removal", "off"}};
inline constexpr TAVRO_TCL_INI_SETTING REROUTE_OVERRIDES[] = {
    {"bsyn_post_route_zipi_tricks", "incr_route"}, {"bsyn_irtm", "off"}, {"bsyn_lut_rot", "off"},
    {"bsyn_pr_resyn", "off"}, {"bsyn_wirelut_removal", "off"}};
inline constexpr TAVRO_TCL_INI_SETTING REPLACE_OVERRIDES[] = {
    {"bsyn_post_route_zipi_tricks", "pr_mdup"}, {"bsyn_irtm", "off"}, {"bsyn_lut_rot", "off"},
    {"bsyn_pr_resyn", "off"}, {"bsyn_wirelut_removal", "off"}};
inline constexpr TAVRO_TCL_INI_SETTING BYPASS_REMOVAL_OVERRIDES[] = {
    {"bsyn_post_route_zipi_tricks", "bypass_remove"}, {"bsyn_irtm", "off"}, {"bsyn_lut_rot", "off"},
    {"bsyn_pr_resyn", "off"}, {"bsyn_wirelut_removal", "off"}};
inline constexpr TAVRO_TCL_INI_SETTING USEFUL_SKEW_OVERRIDES[] = {
    {"bsyn_run_post_route_skewopt", "on"}, {"bsyn_irtm", "off"}, {"bsyn_lut_rot", "off"},
    {"bsyn_pr_resyn", "off"}, {"bsyn_wirelut_removal", "off"}};
inline constexpr TAVRO_TCL_INI_SETTING REMOVE_WIRELUTS_OVERRIDES[] = {
    {"bsyn_run_post_route_skewopt", "off"}, {"bsyn_irtm", "off"}, {"bsyn_lut_rot", "off"},
    {"bsyn_pr_resyn", "off"}, {"bsyn_wirelut_removal", "on"}};
// The post-route command sets OPTION_ZIPI_FLOW to this; its other values come from the call.
inline constexpr std::string_view POST_ROUTE_ZIPI_FLOW = "1";

// The guardbands that the warning names when a guardband text is not a number.
inline constexpr int DEFAULT_SETUP_GUARD = 100;
inline constexpr int DEFAULT_HOLD_GUARD = 100;

inline constexpr const char* CALLING_APL = "Calling ZOV URE standalone from TAVRO";
inline constexpr const char* APL_RETURNED = "ZOV URE returned result={}";
inline constexpr const char* CALLING_PARTITIONER = "Calling FIT Partitioner from TAVRO";
inline constexpr const char* PARTITIONER_RETURNED = "FIT Partitioner returned result={}";
inline constexpr const char* GUARD_EXCEPTION = "bsyn_test_remove_wireluts exception %s";

inline constexpr const char* NO_ENVIRONMENT = "{}: no fitter environment";
inline constexpr const char* NOT_READY = "{}: {}; run it on a routed and timed design";
inline constexpr const char* INVALID_CUTS = "Invalid cuts {}";

}  // namespace TCL_TEXT
