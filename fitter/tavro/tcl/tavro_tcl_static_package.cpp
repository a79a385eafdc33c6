/*
 * Ties a Tcl package to an object's lifetime; the constructor keeps the unregister callback even
 * when it skips registration, because the destructor tests only the interface mode.
 */
#include "tcl/tavro_tcl_static_package.h"

#include "ccl/ccl_atcl.h"
#include "ccl/ccl_gen.h"

TAVRO_TCL_STATIC_PACKAGE::TAVRO_TCL_STATIC_PACKAGE(const char* name, Tcl_PackageInitProc* init,
                                                   UNREGISTER_COMMANDS unregister_commands)
    : m_unregister_commands(unregister_commands) {
    if (!atcl_is_dynamically_loading()) Tcl_StaticPackage(nullptr, name, init, nullptr);
}

TAVRO_TCL_STATIC_PACKAGE::~TAVRO_TCL_STATIC_PACKAGE() {
    if (gen_get_is_qt()) m_unregister_commands();
}
