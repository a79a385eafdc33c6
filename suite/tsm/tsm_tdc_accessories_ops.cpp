/*
 * Records each accessories step in the call journal; only the incremental annotation goes on to
 * change the timing netlist, corner by corner, from the design's current routing.
 */
#include "tsm/tsm_tdc_accessories_ops.h"

#include "pti/tsm_pti.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_tdc.h"

#include <fmt/format.h>

void tdc_accessories_update(TDC_ACCESSORIES*) { journal_record("TDC_ACCESSORIES::update"); }

void tdc_accessories_close(TDC_ACCESSORIES*) { journal_record("TDC_ACCESSORIES::close"); }

bool tdc_accessories_incremental_annotate(TDC_ACCESSORIES* accessories, const std::vector<uint32_t>& atom_ids,
                                          CMP_FACADE*, int dat_timing_model, int mode, int option, bool flag) {
    journal_record("TDC_ACCESSORIES::incremental_annotate",
                   fmt::format("{} atoms, model {}, {}, {}, {}", atom_ids.size(), dat_timing_model, mode, option, flag));
    // Null accessories end the same way as a missing netlist: false, with the call already
    // recorded.
    TDB_NETLIST* netlist = accessories ? accessories->get_tdb_netlist() : nullptr;
    if (!netlist) return false;
    bool annotated = false;
    for (const auto& [model, corner] : netlist->get_corner_manager()->pairs()) {
        // Several loaded corners can share the kind, so the loop goes on after a match.
        if (model.get_dat_kind() != dat_timing_model) continue;
        pti_annotate_corner(*netlist, corner, TSM_DESIGN::get_routing());
        annotated = true;
    }
    return annotated;
}
