#include "fitter/vcm/fitter_vcm_timing.h"

#include "pti/tsm_pti.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdbg.h"

bool vcm_update_timing(VCM_IMPLEMENT_STA_MODE mode, bool netlist_changed, const CDB_RE_ROUTING& routing) {
    TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    if (mode == VCM_IMPLEMENT_STA_NONE || netlist == nullptr) return false;
    if (netlist_changed) tdbg_update_netlist(*netlist);
    pti_annotate_all_corners(*netlist, &routing);
    // Every mode that annotates analyses again: after a rebuild in place the earlier result is of
    // another structure, and a pass that reads slacks after implement reads the changed design.
    return sta_full_update_timing();
}
