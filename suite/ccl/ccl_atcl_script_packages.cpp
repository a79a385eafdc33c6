/*
 * Keeps one process-wide table of Tcl scripts by package name and adds the command `load_package`,
 * which evaluates a registered script at global level unless the interpreter already has that
 * package.
 */
#include "ccl/ccl_atcl_script_packages.h"

#include "ccl/ccl_atcl.h"

#include <map>
#include <string>

namespace {

std::map<std::string, const char*>& script_packages() {
    // Built on first use, so a registration that runs during static initialization finds the map
    // ready whatever the order of the source files.
    static std::map<std::string, const char*> packages;
    return packages;
}

int load_package_command(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "name");
        return TCL_ERROR;
    }
    const char* name = Tcl_GetString(objv[1]);
    const auto package = script_packages().find(name);
    if (package == script_packages().end()) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("load_package: unknown package \"%s\"", name));
        return TCL_ERROR;
    }
    // The null version accepts whichever version is present.
    if (Tcl_PkgPresent(interp, name, nullptr, 0)) return TCL_OK;
    return Tcl_EvalEx(interp, package->second, -1, TCL_EVAL_GLOBAL);
}

// The command is part of every interpreter the glue hands out.
const bool g_command_registered = [] {
    static const ATCL_CALLBACK commands[] = {{nullptr, "load_package", load_package_command}, {nullptr, nullptr, nullptr}};
    atcl_begin_package_setup("::kormund::script_packages", "1.0", "ccl_atcl", "", false);
    atcl_register_callbacks(commands);
    atcl_end_package_setup();
    return true;
}();

}  // namespace

void atcl_register_script_package(const char* name, const char* script) { script_packages()[name] = script; }
