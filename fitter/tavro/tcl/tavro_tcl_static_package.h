#pragma once
// One of the module's Tcl static packages, for as long as the module is loaded. Constructing it
// registers the package with Tcl (no interpreter, no safe-interpreter entry) unless the suite
// loads Tcl packages itself. Destroying it unregisters the package's command set from the
// interpreter when the suite runs its graphical interface, whether or not it was registered.
#include <tcl.h>

class TAVRO_TCL_STATIC_PACKAGE {
public:
    using UNREGISTER_COMMANDS = void (*)();
    TAVRO_TCL_STATIC_PACKAGE(const char* name, Tcl_PackageInitProc* init, UNREGISTER_COMMANDS unregister_commands);
    ~TAVRO_TCL_STATIC_PACKAGE();
    TAVRO_TCL_STATIC_PACKAGE(const TAVRO_TCL_STATIC_PACKAGE&) = delete;
    TAVRO_TCL_STATIC_PACKAGE& operator=(const TAVRO_TCL_STATIC_PACKAGE&) = delete;

private:
    UNREGISTER_COMMANDS m_unregister_commands;
};
