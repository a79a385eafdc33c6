/*
 * Reports a handler's failure; text longer than INT_MAX is dropped, because its length is passed
 * as an int.
 */
#include "tcl/tavro_tcl_handler_frame.h"

#include <climits>

int tavro_tcl_fail(Tcl_Interp* interp, std::string_view text) {
    if (interp && text.size() <= size_t(INT_MAX))
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
    return TCL_ERROR;
}
