/*
 * Brings timing back in step with the atom netlist after SPAR has changed atoms. The recorded atom
 * ids, and marked registers whose id differs from the one placed at their location, are reported
 * to the environment, which then rebuilds its taint. The timing accessories update from the atom
 * netlist only after that rebuild. The updatability bits choose between the path that rereads
 * constraints and the plain incremental update.
 */
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_cut_atom_dumper.h"
#include "expert/tavro_ini_scope_guard.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "late_fixes/tavro_finalize_parasitics.h"
#include "rapid_recompile.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdc.h"

namespace {

constexpr unsigned CONSTRAINTS_MUST_BE_READ = 4;
constexpr unsigned SCCS_MAY_BE_STALE = 2;
constexpr unsigned REBUILD_IN_PROGRESS_ID = 0x7FFFFFFF;

}  // namespace

void TAVRO_FINALIZE_PARASITICS::run_incremental_dat_after_spar(FITCC_ENV* env) {
    if (!RAPID_RECOMPILE_OP::enable_post_spar_incremental_dat()) return;
    GEN_PROFILER profile(TAVRO_MODULE_TAG, "TAVRO_FINALIZE_PARASITICS::run_incremental_dat_after_spar", BIN_LEVEL);
    tavro_debug("%s", "Incremental DAT after SPAR.");
    std::vector<unsigned>& ids = RAPID_RECOMPILE_OP::get_spar_modified_atom_ids();
    const unsigned updatability = sta_get_incremental_updatability();
    // An empty list alone does not end the call: constraints that must be read still need the
    // update below.
    if (ids.empty() && (updatability & CONSTRAINTS_MUST_BE_READ) == 0) return;
    CDB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (cfg_is_on("route_fixup_flow_verbose", false))
        cut_dump_atom_netlist(FIO_PATH("spar_incremental_dat_atom_netlist.echo"), netlist, true, true);

    for (unsigned id : ids) env->indicate_that_atom_netlist_is_modified(id, false, true);
    // The list is held by reference, so this replaces the shared contents once the loop above has
    // used them. Readers see the single id 0x7FFFFFFF until the clear after the rebuild.
    ids.assign(1, REBUILD_IN_PROGRESS_ID);
    const bool name_atoms = tavro_debug_enabled(MSG_D_LEVEL_3) && tavro_debug_enabled(MSG_D_LEVEL_2);
    if (netlist != nullptr) {
        for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            const int32_t location = atom->get_location_index();
            // Location -1 is dropped here because the next test looks up the placed id by
            // location.
            if (!CUT_ATOM_UTIL::is_zipi_marked_reg(atom) || location == -1) continue;
            if (atom->get_id() == RAPID_RECOMPILE_OP::get_placed_zipi_atom_id(location)) continue;
            env->indicate_that_atom_netlist_is_modified(atom->get_id(), false, false);
            if (name_atoms)
                msg_local_vdebug_no_checking_impl(TAVRO_MODULE_TAG, "SPAR found modified ZIPI atom id %u: %s", atom->get_id(),
                                                  atom->get_string_hpath().c_str());
        }
    }
    env->set_zipi_netlist(true);
    env->incremental_taint_rebuild();
    ids.clear();

    if ((updatability & CONSTRAINTS_MUST_BE_READ) != 0) {
        // This path does its own update from the atom netlist, hence the return before the
        // ordinary one.
        reread_sdc(env);
        return;
    }
    TDC_ACCESSORIES* accessories = tdc_get_accessories();
    if (accessories == nullptr) return;
    // The bits are queried again because the value taken at the top predates the taint rebuild.
    // Marking has to precede the update.
    if ((sta_get_incremental_updatability() & SCCS_MAY_BE_STALE) != 0) sta_mark_sccs_as_potentially_stale();
    accessories->update_from_atom_netlist(TDC_UPDATE_SETTINGS{});
}

void TAVRO_FINALIZE_PARASITICS::reread_sdc(FITCC_ENV*) {
    TDC_ACCESSORIES* accessories = tdc_get_accessories();
    if (accessories == nullptr) return;
    // A named local keeps the setting in force until the function returns, so it covers the update
    // below.
    const TAVRO_INI_SCOPE_GUARD read_constraints("internal_tdc_disable_skipping_of_read_sdc_dont_cache", "on");
    accessories->update_from_atom_netlist(TDC_UPDATE_SETTINGS{});
}
