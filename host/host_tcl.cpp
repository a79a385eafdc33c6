/*
 * Replaces the interpreter's exit command with one that stores a request in a file-wide slot and
 * unwinds the script, and evaluates script files so that this unwinding counts as success. The
 * slot stays full until host_take_tcl_exit_request empties it, and a pending request makes any
 * evaluation succeed, so it has to be taken before the next script.
 */
#include "host_tcl.h"

#include "ccl/ccl_atcl.h"
#include "host_output.h"

#include <fmt/format.h>

#include <cstdio>
#include <utility>

namespace {

std::optional<HOST_TCL_EXIT> exit_request;

int exit_command(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    int status = 0;
    if (objc > 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "?returnCode?");
        return TCL_ERROR;
    }
    // A status that is no integer is an ordinary script error: nothing is recorded or cancelled.
    if (objc == 2 && Tcl_GetIntFromObj(interp, objv[1], &status) != TCL_OK) return TCL_ERROR;
    std::string script;
    // Asked before the cancellation, while the interpreter still evaluates.
    if (Tcl_EvalEx(interp, "info script", -1, 0) == TCL_OK) script = Tcl_GetStringResult(interp);
    exit_request = HOST_TCL_EXIT{script, status};
    const std::string reason = fmt::format("the script called exit {}", status);
    Tcl_CancelEval(interp, Tcl_NewStringObj(reason.data(), static_cast<int>(reason.size())), nullptr, TCL_CANCEL_UNWIND);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(reason.data(), static_cast<int>(reason.size())));
    return TCL_ERROR;
}

}  // namespace

void host_install_tcl_exit() {
    if (Tcl_Interp* interp = atcl_get_interpreter()) Tcl_CreateObjCommand(interp, "exit", exit_command, nullptr, nullptr);
}

std::optional<HOST_TCL_EXIT> host_take_tcl_exit_request() { return std::exchange(exit_request, std::nullopt); }

bool host_evaluate_tcl_file(const std::string& path) {
    Tcl_Interp* interp = atcl_get_interpreter();
    const std::string command = atcl_merge_command({"source", path});
    // An exit also comes back as an error code; the recorded request tells it from a failure.
    const bool succeeded = atcl_tcl_eval(interp, command.c_str(), true) == TCL_OK || exit_request;
    if (!succeeded) {
        const char* trace = interp ? Tcl_GetVar(interp, "errorInfo", TCL_GLOBAL_ONLY) : nullptr;
        host_err(fmt::format("Error: the Tcl script {} failed:\n{}\n", path,
                             trace ? trace : interp ? Tcl_GetStringResult(interp) : "no interpreter"));
    }
    std::fflush(stdout);
    return succeeded;
}
