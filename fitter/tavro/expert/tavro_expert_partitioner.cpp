// A FIT partitioner run on a freshly gathered state, with optional cut lines; its leaf regions can
// become the netlist's compiler-placed regions.
#include "db/db_cdb_atom.h"
#include "db/db_lutil_atom.h"
#include "expert/tavro_expert.h"
#include "frame/tavro_fti_lifetime_handle.h"
#include "fitter/fit/fit_eplace.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fit/fitter_fitapi.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_partitioner_cuts.h"
#include "partitioner/tavro_partitioner_regions.h"
#include "tavro_internal_error.h"

#include <optional>

namespace {

// Gathers a state, clusters it, splits it along the requested cuts and writes the resulting
// placement back to the netlist. The same state object passes through clustering, the partitioner
// and the write-back, so those steps must keep this order. Cut text that cannot be parsed ends the
// run with an internal error before partitioning starts.
[[noreturn]] void report_invalid_cuts(const std::string& cut_text) {
    TAVRO_INTERNAL_ERROR(tavro_format("Invalid cuts %s", cut_text.c_str()).c_str());
}

void print_cuts(const TAVRO_PART::CUT_LIST& cuts) {
    if (!tavro_debug_enabled(MSG_D_LEVEL_2)) return;
    for (const auto& [cut, details] : cuts)
        tavro_debug_braces(cut.axis == PARTITIONER::PROBLEM::CUT_AXIS_Y ? "Y-cut at: {}" : "X-cut at: {}",
                           cut.position);
}

}  // namespace

bool TAVRO_EXPERT::run_fit_partitioner(bool create_regions, const std::string& cut_text) {
    tavro_debug("Running FIT Partitioner");
    CDB_ATOM_NETLIST* atoms = m_env->get_atom_netlist();
    LUTIL_ATOM::initialize_port_type_order_cache(atoms);
    FTI_NETLIST_LIFETIME_HANDLE timing_netlist_hold;

    FIT::STATE state = FIT::KI::gather_state(FITAPI_FITCC::get_ptr_to_fitcc_env());
    // Passing true asks the clustering for a single macro per multicbe.
    run_flabs(state, true);
    TAVRO_PART partitioner(state);

    const std::optional<TAVRO_PART::CUT_LIST> cuts = tavro_cut_list_from_text(cut_text);
    // Only an absent list is invalid; a parsed list with no entries passes and reaches the
    // partitioner.
    if (!cuts) report_invalid_cuts(cut_text);
    print_cuts(*cuts);
    const bool result = partitioner.go(*cuts);

    // Regions are recorded only after a successful run, on request and on a netlist that may be
    // modified.
    if (result && create_regions && atoms && atoms->is_modifiable()) {
        TAVRO_ASSERT(partitioner.get_hierarchy() != nullptr);
        const int32_t regions = tavro_record_partitioner_regions(*atoms, *partitioner.get_hierarchy());
        tavro_debug("FIT Partitioner - #regions created: %d", regions);
    }
    // The write-back does not depend on the result, so the state's placement is stored even when
    // partitioning returned false.
    FIT::KI::write_placement_to_eplace(FITCC_ENV::get_env()->get_atom_netlist(), state.netlist, state.symbol_table,
                                       state.float_placement);
    tavro_debug("FIT Partitioner - returned %d", result ? 1 : 0);
    return result;
}
