#pragma once
// Script packages of the suite: Tcl packages written in Tcl, which a script loads by name with
// the suite's command `load_package NAME`. The command loads a package into an interpreter once
// (a package already present is left as it is) and knows only the registered names: any other
// name is a Tcl error, so the command cannot be made to read or run anything else.

// Registers a package's script (static text that must outlive the process's interpreters).
// The script provides the package under its name.
void atcl_register_script_package(const char* name, const char* script);

// Registers a package at load time: `static const ATCL_SCRIPT_PACKAGE package(name, script);`.
struct ATCL_SCRIPT_PACKAGE {
    ATCL_SCRIPT_PACKAGE(const char* name, const char* script) { atcl_register_script_package(name, script); }
};
