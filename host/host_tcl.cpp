#include "host_tcl.h"

#include "ccl/ccl_atcl.h"

#include <fmt/format.h>

bool host_evaluate_tcl_file(const std::string& path) {
    Tcl_Interp* interp = atcl_get_interpreter();
    const std::string command = atcl_merge_command({"source", path});
    const bool succeeded = atcl_tcl_eval(interp, command.c_str(), true) == TCL_OK;
    if (!succeeded) {
        const char* trace = interp ? Tcl_GetVar(interp, "errorInfo", TCL_GLOBAL_ONLY) : nullptr;
        fmt::print(stderr, "Error: the Tcl script {} failed:\n{}\n", path,
                   trace ? trace : interp ? Tcl_GetStringResult(interp) : "no interpreter");
    }
    std::fflush(stdout);
    return succeeded;
}
