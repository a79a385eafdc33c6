// The timing-netlist write of a stage to the snapshot on disk, and the early-analysis flow test.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut_dev.h"
#include "expert/tavro_current_snapshot.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "kcl/kcl_zipi.h"
#include "late_fixes/tavro_finalize_parasitics.h"
#include "rudi/tavro_rudi.h"
#include "tavro_exports.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"

#include <cstdint>

namespace {

// Needs both the emulation setting and one of the two snapshots; other stages are not held back by
// the emulation.
bool fast_forward_emulation_stops(KHD_SNAPSHOT snapshot) {
    return CUT_DEV_ZIPI_UTIL::is_surge_retimer_fast_forward_emulate_enabled() &&
           (snapshot == KHD_SNAPSHOT::RETIMED || snapshot == KHD_SNAPSHOT::FINAL);
}

// The cases in which the stage's timing netlist is not written, in their order.
bool skip_write(KHD_SNAPSHOT snapshot, bool forced_write) {
    if (snapshot == KHD_SNAPSHOT::FINAL && TAVRO_FINALIZE_PARASITICS::has_written_out_tdb) return true;
    if (fast_forward_emulation_stops(snapshot) || tavro_rudi_active()) return true;
    // Called only once the cases above are ruled out. Moving it up would also call it for an
    // already written final netlist, for emulation and for an active RUDI.
    const bool committed = tavro_write_intermediate_snapshot(nullptr);
    // A forced write overrides only the missing commit. It does not override the cases above or
    // the fast-forward rule at the end.
    if (!committed && !forced_write) return true;
    // Reached uncommitted only when the write is forced. For the final snapshot with this option
    // on, the netlist on disk is deleted instead of written.
    if (!committed && snapshot == KHD_SNAPSHOT::FINAL && cfg_is_on("tavro_finalize_create_sta_reports", false)) {
        TDB_MANAGER::get()->delete_tdb_netlist_from_disk();
        return true;
    }
    return snapshot == KHD_SNAPSHOT::FASTFORWARD && !cfg_is_on("fastforward_write_tdb_netlist_to_disk");
}

// Early analysis keeps the timing netlist as it is: the pending taints are listed (at most the
// INI fitcc_hv_taint_debug limit plus one lines) and accepted.
void accept_early_analysis_taints(const FITCC_ENV* env) {
    tavro_debug_text("Ignoring taints for EA flow since we don't want to rebuild U2B2/DAT/TDB!");
    TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
    if (!taints) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "tdc_taint_mgr");
    if (!env->get_design()) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "design");
    // The signed value is widened before it becomes unsigned, so -1 turns into the largest 64-bit
    // number and every atom is listed. With 20, the count reaches 21 after the 21st line, 21 > 20
    // holds and the listing stops.
    const uint64_t limit = static_cast<uint64_t>(static_cast<int64_t>(cfg_get_int_value("fitcc_hv_taint_debug", 20)));
    uint64_t printed = 0;
    for (uint32_t id : taints->get_tainted_atom_ids()) {
        // Without an atom netlist, or for an id it does not know, the line is still printed with
        // the name "unknown".
        const CDB_ATOM_NODE* atom = env->get_atom_netlist() ? env->get_atom_netlist()->get_atom_by_id(id) : nullptr;
        tavro_debug("Atom %d was tainted: %s", static_cast<int>(id),
                    atom ? atom->get_instance_name().c_str() : "unknown");
        if (++printed > limit) break;
    }
    // Comes after the loop, which still reads the ids. Taints beyond the printing limit are
    // dropped as well, and the manager is then told that the timing netlist matches the atoms.
    taints->clear_tainted_atom_ids();
    taints->indicate_tdc_reflects_atom_netlist_exactly();
}

}  // namespace

// Fast forward is decided first by its own option, on by default, so the comparison with RETIMED
// does not touch it. Snapshots below RETIMED are never early analysis; the rest follow the
// retimer's debugging flow setting.
bool TAVRO_EXPERT::is_ea_flow() const {
    const KHD_SNAPSHOT snapshot = current_snapshot();
    if (snapshot == KHD_SNAPSHOT::FASTFORWARD) return cfg_is_on("fit_ffc_force_ea_flow", true);
    if (snapshot.get_value() < KHD_SNAPSHOT::RETIMED) return false;
    return CUT_DEV_ZIPI_UTIL::is_surge_retimer_debugging_flow_enabled();
}

// A skipped write returns true, so the caller cannot tell it from a completed one.
bool TAVRO_EXPERT::write_out_tdb_netlist(bool zipi_write, bool forced_write) {
    const bool flag = zipi_write && ZIPI::is_zipi_family(m_env->get_base_family_code());
    const KHD_SNAPSHOT snapshot = current_snapshot();
    if (skip_write(snapshot, forced_write)) return true;
    // Placed after the skip test so that a skipped write leaves the pending taints alone, and
    // before the write so that they are settled by then.
    if (is_ea_flow() && !m_env->tdc_utility_reflects_atom_netlist_exactly()) accept_early_analysis_taints(m_env);
    return m_env->write_out_tdb_netlist(flag);
}
