/*
 * Posts worst setup slacks as messages and runs a script body over a Tcl list. The slacks are read
 * from the clock records of the timing accessories, not computed here. On success neither command
 * gives a value of its own, so the effect lies in the messages or in what the body does.
 */
#include "tsm/tsm_sta_sdc_report.h"

#include "ccl/ccl_msg.h"
#include "tsm/tsm_tdc.h"

#include <climits>
#include <string>

namespace {
int report_error(Tcl_Interp* interp, const char* reason) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(reason, -1));
    return TCL_ERROR;
}
}  // namespace

int sdc_report_timing(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    // Just two forms are accepted: no arguments, or exactly -to_clock and a name.
    const bool one_clock = objc == 3 && std::string(Tcl_GetString(objv[1])) == "-to_clock";
    if (objc != 1 && !one_clock) return report_error(interp, "usage: report_timing [-to_clock CLOCK]");
    const std::string wanted = one_clock ? Tcl_GetString(objv[2]) : "";
    const TDC_CLOCK_UTIL* clocks = tdc_get_clock_util();
    // A worst_slack of INT_MAX marks a clock without a constrained setup path, so it is put into
    // words instead of being printed as a number.
    for (const TDC_CLOCK_RECORD& record : clocks->get_clock_records()) {
        const std::string name = clocks->get_clock_name(record.clock_id);
        if (one_clock && name != wanted) continue;
        // The report is the user's: information messages, whatever the debug output.
        msg_post_text(MSG_SEVERITY::INFO, record.worst_slack == INT_MAX
                                              ? "report_timing: clock " + name + " has no constrained setup path"
                                              : "report_timing: clock " + name + " worst setup slack " +
                                                    std::to_string(record.worst_slack) + " ps");
    }
    return TCL_OK;
}

int sdc_foreach_in_collection(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 4) return report_error(interp, "usage: foreach_in_collection VAR COLLECTION BODY");
    int count = 0;
    Tcl_Obj** elements = nullptr;
    if (Tcl_ListObjGetElements(interp, objv[2], &count, &elements) != TCL_OK) return TCL_ERROR;
    for (int i = 0; i < count; ++i) {
        // The variable keeps its last element after the loop. If it cannot be set, Tcl's own
        // message is left as the error.
        if (!Tcl_ObjSetVar2(interp, objv[1], nullptr, elements[i], TCL_LEAVE_ERR_MSG)) return TCL_ERROR;
        const int result = Tcl_EvalObjEx(interp, objv[3], 0);
        if (result == TCL_BREAK) break;
        // Break ends the loop and continue moves on, as in Tcl's foreach; an error or a return
        // from the body is passed to the caller unchanged.
        if (result != TCL_OK && result != TCL_CONTINUE) return result;
    }
    // Drops whatever the last body evaluation left as its result. Error exits do not get here, so
    // their message survives.
    Tcl_ResetResult(interp);
    return TCL_OK;
}
