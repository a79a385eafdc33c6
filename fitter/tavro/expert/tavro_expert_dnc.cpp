// The DNC hook: at fixed points of its stages the stage driver lets an outside partition flow
// decide, through the suite's eco_advanced Tcl package, whether the stage goes on.
#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_facade.h"
#include "db/db_hdb_option.h"
#include "expert/tavro_expert.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"

#include <string>

namespace {

// The project option that configures a partition flow; only its presence matters.
constexpr ACF_VARIABLE_TYPE_ENUM DNC_PARTITION_OPTION = 1924;

bool is_dnc_flow_configured(const CMP_FACADE* cmp) {
    const int dnc_id = cfg_get_int_value("dnc_id", -1);
    const HDB_OPTION_INTERFACE* options = cmp ? cmp->get_option_interface() : nullptr;
    const bool has_option =
        HDB_DERIVED_OPTION<ACF_VALUE_TYPE_STRING, 0>::get_single_option(options, DNC_PARTITION_OPTION, true) != nullptr;
    const bool partition_flow = cfg_is_on("post_apl_partition_flow", false);
    return partition_flow || dnc_id != -1 || has_option;
}

// "load_package eco_advanced; eco dnc_flow", then the stage as one quoted word of data.
std::string dnc_flow_script(const char* stage) {
    const std::string command =
        stage ? atcl_merge_command({"eco", "dnc_flow", stage}) : atcl_merge_command({"eco", "dnc_flow"});
    return "load_package eco_advanced; " + command;
}

}  // namespace

bool TAVRO_EXPERT::run_dnc_flow_stage(const char* stage) {
    if (!is_dnc_flow_configured(m_cmp)) return true;
    Tcl_Interp* interp = atcl_get_interpreter();
    if (!interp) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "interp");
    const std::string script = dnc_flow_script(stage);
    const int tcl_res = atcl_tcl_eval(interp, script.c_str(), false);
    if (tcl_res != TCL_OK) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "tcl_res == TCL_OK");
    int value = 0;
    const bool go_on = Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp), &value) == TCL_OK && value != 0;
    tavro_debug_braces("DNC_FLOW: stage={} result={}", stage ? stage : "begin", go_on);
    return go_on;
}
