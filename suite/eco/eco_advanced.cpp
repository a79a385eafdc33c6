// The suite's eco_advanced Tcl package: a script package loaded with `load_package eco_advanced`.
#include "ccl/ccl_atcl_script_packages.h"

namespace {

constexpr const char* ECO_ADVANCED_SCRIPT = R"tcl(
namespace eval ::eco_advanced {
    # The verdict of the partition flow at each stage (1: the stage goes on), and the stages asked.
    variable dnc_flow_result 1
    variable dnc_flow_calls {}
}

proc ::eco_advanced::dnc_flow {{stage begin}} {
    variable dnc_flow_result
    variable dnc_flow_calls
    lappend dnc_flow_calls $stage
    return $dnc_flow_result
}

proc eco {subcommand args} {
    switch -- $subcommand {
        dnc_flow { return [::eco_advanced::dnc_flow {*}$args] }
        default { return -code error "eco: unknown subcommand \"$subcommand\"" }
    }
}

package provide eco_advanced 1.0
)tcl";

const ATCL_SCRIPT_PACKAGE g_eco_advanced("eco_advanced", ECO_ADVANCED_SCRIPT);

}  // namespace
