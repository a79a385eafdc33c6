// The suite's eco_advanced Tcl package: a script package loaded with `load_package eco_advanced`.
#include "ccl/ccl_atcl_script_packages.h"

namespace {

// Both flows only record the call and return their verdict variable, so a script steers them by
// setting that variable beforehand. The eco command expands its remaining arguments into the
// flow's own: dnc_flow logs "begin" when no stage is given, and veskal_fitter_flow raises a Tcl
// error on any argument.
constexpr const char* ECO_ADVANCED_SCRIPT = R"tcl(
namespace eval ::eco_advanced {
    # The verdict of the partition flow at each stage (1: the stage goes on), and the stages asked.
    variable dnc_flow_result 1
    variable dnc_flow_calls {}
    # The verdict of the post-fit logic-analyser (probe) flow (1: the probes were connected), and
    # how often it ran.
    variable veskal_fitter_flow_result 1
    variable veskal_fitter_flow_runs 0
}

proc ::eco_advanced::dnc_flow {{stage begin}} {
    variable dnc_flow_result
    variable dnc_flow_calls
    lappend dnc_flow_calls $stage
    return $dnc_flow_result
}

proc ::eco_advanced::veskal_fitter_flow {} {
    variable veskal_fitter_flow_result
    variable veskal_fitter_flow_runs
    incr veskal_fitter_flow_runs
    return $veskal_fitter_flow_result
}

proc eco {subcommand args} {
    switch -- $subcommand {
        dnc_flow { return [::eco_advanced::dnc_flow {*}$args] }
        veskal_fitter_flow { return [::eco_advanced::veskal_fitter_flow {*}$args] }
        default { return -code error "eco: unknown subcommand \"$subcommand\"" }
    }
}

package provide eco_advanced 1.0
)tcl";

// The name has to equal the one the script passes to package provide. The script text is a literal
// with static storage, so a pointer to it stays valid.
const ATCL_SCRIPT_PACKAGE g_eco_advanced("eco_advanced", ECO_ADVANCED_SCRIPT);

}  // namespace
