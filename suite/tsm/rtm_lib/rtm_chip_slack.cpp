/*
 * Runs a complete timing analysis from scratch: build the timing netlist, load its corners,
 * annotate the routing, install it and update.
 */
#include "rtm_chip_slack.h"

#include "pti/tsm_pti.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdbg.h"

std::optional<int32_t> rtm_fresh_worst_setup_slack(CDB_ATOM_NETLIST& netlist, const CDB_RE_ROUTING& routing,
                                                   const std::vector<TDB_TIMING_MODEL>& models) {
    TSM_DESIGN::set(&netlist, &routing);
    std::unique_ptr<TDB_NETLIST> timing = tdbg_build_netlist(&netlist);
    // The corners must be loaded before the annotation, which works across all of them.
    for (const TDB_TIMING_MODEL& model : models) timing->get_corner_manager()->load_corner(model);
    pti_annotate_all_corners(*timing, &routing);
    // Ownership is handed over here, so the local pointer must not be used afterwards.
    TDB_MANAGER::get()->set_tdb_netlist(std::move(timing));
    if (!sta_full_update_timing()) return std::nullopt;
    return sta_worst_setup_slack();
}
