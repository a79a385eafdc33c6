#pragma once
// The host's interpreter (the suite's process interpreter, where the module's Tcl packages
// live): script files evaluated in it, and its `exit`, which ends the script instead of the
// process so that the compile shuts down cleanly and reports the request.
#include <optional>
#include <string>

// Replaces `exit ?status?` in the interpreter: it records the request and unwinds the script
// being evaluated (a `catch` does not stop it).
void host_install_tcl_exit();

struct HOST_TCL_EXIT {
    std::string script;  // the file being sourced when exit was called; empty outside a file
    int status = 0;
};
// The exit request made since the last call, if any; taking it clears it.
std::optional<HOST_TCL_EXIT> host_take_tcl_exit_request();

// Evaluates a script file. The file name is passed as data, never spliced into a script. False
// with the Tcl error posted as an error message when the script fails; a script that calls exit
// has not failed.
bool host_evaluate_tcl_file(const std::string& path);
