#pragma once
// The frame every command handler shares: the call's words are checked through the definition's
// argument processing, and the command's work runs only when they were accepted and no help was
// asked for; otherwise the glue's code is the result. The work gets the accepted options and the
// interpreter, and answers TCL_OK or TCL_ERROR; only its error paths set a result text.
#include "ccl/ccl_atcl.h"

#include <string_view>

using TAVRO_TCL_PROCESS_ARGUMENTS = int (*)(ATCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]);

template <typename WORK>
int tavro_tcl_handle(TAVRO_TCL_PROCESS_ARGUMENTS process, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[],
                     WORK&& work) {
    ATCL_ARGS args;
    bool help = false;
    const int result = process(&args, &help, objc, objv);
    if (result != TCL_OK || help) return result;
    return work(static_cast<const ATCL_ARGS&>(args), interp);
}

inline int tavro_tcl_code(bool succeeded) { return succeeded ? TCL_OK : TCL_ERROR; }

// Makes the text the interpreter's result (when there is one); TCL_ERROR.
int tavro_tcl_fail(Tcl_Interp* interp, std::string_view text);
