/*
 * Brackets a hold fix-up route with a before-and-after comparison. The constructor copies the
 * routing and records the path of every input, and the presence of that copy marks the scope as
 * active. After the route, finish either puts the copy back or walks the paths again and reports
 * the differences through the shared recompile settings.
 */
#include "fitter/fmain/fitter_spar_recompile.h"

#include "comp/comp_rapid.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "fitter/fitcc/fitter_debug_line.h"
#include "pti/tsm_pti.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>

SPAR_RECOMPILE_SCOPE::SPAR_RECOMPILE_SCOPE(CDB_CHIP_DB_ENTRY& chip, bool route) : m_chip(chip) {
    const RAPID_RECOMPILE_SETTINGS& settings = rapid_recompile_settings();
    // Leaving here keeps m_before empty, so active() is false and finish returns the route's
    // result untouched.
    if (!route || !settings.user_flow || !settings.hold_fixup_flow || !chip.get_atom_netlist()) return;
    m_before.emplace(*chip.get_routing());
    m_paths_before = input_paths();
}

SPAR_RECOMPILE_SCOPE::INPUT_PATHS SPAR_RECOMPILE_SCOPE::input_paths() const {
    const CDB_RE_ROUTING& routing = *m_chip.get_routing();
    INPUT_PATHS paths;
    for (const CDB_ATOM_NODE* atom : m_chip.get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY)) {
        std::vector<std::vector<int32_t>>& inputs = paths[atom->get_id()];
        for (const CDB_ATOM_ITERM* iterm : atom->iterms()) {
            // An unrouted input still adds an empty path, so positions match the terminal order
            // and gaining or losing a route shows as a difference.
            std::vector<int32_t>& path = inputs.emplace_back();
            // Climbs from the input's node through its parents until a negative index. Node values
            // are stored instead of indices, so mere renumbering of the nodes does not read as a
            // change.
            for (int32_t node = routing.iterm_node(iterm); node >= 0; node = routing.parent_node(node))
                path.push_back(routing.nodes[size_t(node)].value);
        }
    }
    return paths;
}

namespace {

// After a full update of the loaded timing netlist: some corner has endpoints failing hold.
bool hold_still_fails() {
    if (!sta_full_update_timing()) return false;
    const std::vector<STA_CORNER_SUMMARY> corners = sta_get_corner_summaries();
    return std::any_of(corners.begin(), corners.end(),
                       [](const STA_CORNER_SUMMARY& corner) { return corner.hold_failing_endpoints > 0; });
}

void give_up(const char* why) {
    rapid_recompile_settings().spar_gave_up = true;
    fitter_debug_line("FMAIN", "SPAR gave up: %s", why);
}

}  // namespace

bool SPAR_RECOMPILE_SCOPE::finish(bool legal) {
    if (!active()) return legal;
    RAPID_RECOMPILE_SETTINGS& settings = rapid_recompile_settings();
    TDB_NETLIST* timing = TDB_MANAGER::get()->get_tdb_netlist();
    if (!legal) {
        *m_chip.get_routing() = *m_before;
        // The timing netlist must be annotated from the restored routing, so this follows the
        // assignment.
        if (timing) pti_annotate_all_corners(*timing, m_chip.get_routing());
        give_up("the fix-up found no legal routing; the earlier routing stays");
        return true;
    }
    std::vector<unsigned> modified;
    for (const auto& [id, paths] : input_paths()) {
        const auto before = m_paths_before.find(id);
        // An atom with no earlier entry counts as modified. The map's order makes the ids
        // ascending.
        if (before == m_paths_before.end() || before->second != paths) modified.push_back(id);
    }
    fitter_debug_line("FMAIN", "SPAR changed the routing of %zu atom(s)", modified.size());
    settings.spar_modified_atom_ids = std::move(modified);
    settings.post_spar_incremental_dat = true;
    if (timing && hold_still_fails()) give_up("hold still fails after the fix-up");
    return true;
}
