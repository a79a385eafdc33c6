#pragma once
// Evaluates a Tcl script file in the host's interpreter (the suite's process interpreter), where
// the module's Tcl packages live. The file name is passed as data, never spliced into a script.
// False with the Tcl error printed when the script fails.
#include <string>

bool host_evaluate_tcl_file(const std::string& path);
