// The logical merge's grid of DSP locations: building it with the contiguous DSP runs, first-fit
// placement, spreading merged partners out to free locations, and the fit check of the result.
#include "dsp/tavro_mac_merge.h"

#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_fitcc_device.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"

// Besides returning the grid this appends each column's runs to m_dsp_segments, from which
// gather_mac_info builds the region boxes. So the grid has to be built before the atoms are
// gathered, and the row and column counts and the location height must be set before that.
std::unique_ptr<TAVRO_MAC_FLOORPLAN> TAVRO_MAC_MERGE_OP::alloc_2d_array_of_dsp_floorplan() {
    if (!((m_num_rows > 0) && (m_num_cols > 0))) TAVRO_INTERNAL_ERROR("(m_num_rows > 0) && (m_num_cols > 0)");
    const FITCC_DEVICE* device = m_env->get_device();
    auto floorplan = std::make_unique<TAVRO_MAC_FLOORPLAN>();
    floorplan->columns.resize(static_cast<size_t>(m_num_cols));
    for (int x = 0; x < m_num_cols; ++x) {
        TAVRO_MAC_FLOORPLAN::COLUMN& column = floorplan->columns[static_cast<size_t>(x)];
        column.dsp_rows = tavro_dsp_rows(device, x, m_num_rows);
        // With DSP locations in rows 2 and 5 of 8, the column gets 8 cells of which only 2 and 5
        // hold a trio; the others stay disengaged and mean "no DSP here".
        if (!column.dsp_rows.empty()) column.cells.resize(static_cast<size_t>(m_num_rows));
        for (const int y : column.dsp_rows) column.cells[static_cast<size_t>(y)].emplace();
        tavro_append_dsp_runs(x, column.dsp_rows, m_dsp_location_height, m_dsp_segments);
    }
    return floorplan;
}

void TAVRO_MAC_MERGE_OP::destroy_2d_array_of_dsp_floorplan(std::unique_ptr<TAVRO_MAC_FLOORPLAN>& floorplan) {
    if (!floorplan) TAVRO_INTERNAL_ERROR("floorplan != nullptr");
    if (!((m_num_rows > 0) && (m_num_cols > 0))) TAVRO_INTERNAL_ERROR("(m_num_rows > 0) && (m_num_cols > 0)");
    floorplan.reset();
}

// Tries one location and on success stores the MAC in a slot; on refusal the grid is unchanged. It
// neither sets has_been_placed nor clears a slot the MAC already has, which is left to the
// callers. The coordinates must name a DSP location.
bool TAVRO_MAC_MERGE_OP::place_mac_at_xy_location_if_legal(TAVRO_MAC_MERGE_MAC_INFO* info, int x, int y, bool) {
    const TAVRO_MAC_FLOORPLAN::COLUMN& column = m_dsp_floorplan->columns[static_cast<size_t>(x)];
    if (column.cells.empty() || !column.cells[static_cast<size_t>(y)]) TAVRO_INTERNAL_ERROR("m_dsp_floorplan[ix][iy] != nullptr");
    if (!tavro_box_is_empty(info->location_constraint) && !tavro_box_contains(info->location_constraint, x, y)) return false;
    if (info->zvr_id >= 0 && !m_zvr_dsp_bboxes.contains(x, y, info->zvr_id)) return false;
    TAVRO_MAC_TRIO& trio = m_dsp_floorplan->at(x, y);
    // The first MAC needs no merge type, so DSP atoms that cannot merge are placed here too.
    if (!trio.slots[0]) {
        trio.slots[0] = info;
        return true;
    }
    const int merge_type = tavro_merge_type_of_mode(info->mode);
    if (merge_type == -1 || info->logical_group != trio.slots[0]->logical_group) return false;
    // The free slot is looked for first: a full location needs no pair test.
    int free_slot = -1;
    // The capacity counts slot 0: a capacity of 3 offers slots 1 and 2, a capacity of 2 only slot
    // 1, and a capacity of 1 none.
    for (int slot = 1; slot < max_macs_per_dsp_loc[merge_type] && slot < 3 && free_slot == -1; ++slot)
        if (!trio.slots[slot]) free_slot = slot;
    if (free_slot == -1) return false;
    // Sharing a group is not enough. Groups are formed by testing against the group's first MAC,
    // which need not be the one in slot 0 here, so this very pair is tested again.
    const std::vector<std::pair<int, int>> modes = {{trio.slots[0]->mode, info->mode}};
    if (!m_merge_util->can_merge_mac_pair({trio.slots[0]->atom, info->atom}, &modes)) return false;
    trio.slots[free_slot] = info;
    return true;
}

// Scans columns from the left and rows upwards. Occupied locations are not skipped, so a MAC joins
// an earlier partner whenever that location comes before a free one that suits it; this is how
// merges arise. A MAC already placed returns true at once.
bool TAVRO_MAC_MERGE_OP::find_placement_for_given_mac(TAVRO_MAC_MERGE_MAC_INFO* info, bool) {
    for (int x = 0; x < m_num_cols && !info->has_been_placed; ++x)
        for (const int y : m_dsp_floorplan->columns[static_cast<size_t>(x)].dsp_rows) {
            info->has_been_placed = place_mac_at_xy_location_if_legal(info, x, y, false);
            if (info->has_been_placed) break;
        }
    if (info->has_been_placed) return true;
    tavro_debug("Warning: Could not place block %s", info->atom->get_string_hpath().c_str());
    print_constraints_on_atom_for_debug(info->atom);
    return false;
}

// A new location of its own for the MAC: the first free location in scan order that takes it.
bool TAVRO_MAC_MERGE_OP::move_to_free_location(TAVRO_MAC_MERGE_MAC_INFO* info) {
    for (int x = 0; x < m_num_cols; ++x)
        for (const int y : m_dsp_floorplan->columns[static_cast<size_t>(x)].dsp_rows)
            if (!m_dsp_floorplan->at(x, y).slots[0] && place_mac_at_xy_location_if_legal(info, x, y, false)) return true;
    return false;
}

// Moves partners out until every DSP location is in use. The count comes in by value, so the
// caller's own number does not change. Locations whose first MAC is in a chain are left as they
// are.
bool TAVRO_MAC_MERGE_OP::spread_macs(int used) {
    for (int x = 0; x < m_num_cols; ++x)
        for (const int y : m_dsp_floorplan->columns[static_cast<size_t>(x)].dsp_rows) {
            TAVRO_MAC_TRIO& trio = m_dsp_floorplan->at(x, y);
            if (!trio.slots[1] || trio.slots[0]->chain_id != -1) continue;
            // Slot 2 goes first, so a trio shrinks to a pair before it splits up. With 5 of 6
            // locations used, the slot 2 MAC moves, the count reaches 6 and the pair in slots 0
            // and 1 stays merged.
            for (const int slot : {2, 1}) {
                if (used >= m_num_dsp_locations) return true;
                TAVRO_MAC_MERGE_MAC_INFO* partner = trio.slots[slot];
                if (!partner) continue;
                partner->has_been_placed = false;
                // The new location is taken before the old slot is cleared, so a MAC that finds no
                // free location simply keeps its place.
                if (move_to_free_location(partner)) {
                    trio.slots[slot] = nullptr;
                    ++used;
                }
                // Holds in both cases, as the partner has either moved or stayed.
                partner->has_been_placed = true;
            }
        }
    return true;
}

// Built anew on each call, so the placed flags are those of the moment; the order is that of
// m_mac_infos.
std::vector<TAVRO_DSP_MAC_REF> TAVRO_MAC_MERGE_OP::mac_refs() const {
    std::vector<TAVRO_DSP_MAC_REF> refs;
    refs.reserve(m_mac_infos.size());
    for (const auto& info : m_mac_infos) refs.push_back({info->atom, info->chain_id, info->zvr_id, info->has_been_placed});
    return refs;
}

// Feeds the grid to the fit check. Only the MAC in slot 0 counts as a location, with its chain and
// region; a partner in slot 1 adds usage alone. The used count is stored before the verdict, so
// the caller has it even when the check fails.
bool TAVRO_MAC_MERGE_OP::check_floorplan(int* used) {
    const TAVRO_DSP_FIT_LIMITS limits{m_num_rows, m_dsp_location_height, m_address_register_row, m_num_dsp_locations,
                                      m_num_dsp_blocks_available, m_num_chains, max_dsps_to_list_in_errors};
    const FMAIN_XACTO_REGION_LIST* regions = m_env->get_xacto_region_list();
    TAVRO_DSP_FIT_CHECK check(limits, m_zvr_dsp_bboxes, regions);
    for (int x = 0; x < m_num_cols; ++x)
        for (const int y : m_dsp_floorplan->columns[static_cast<size_t>(x)].dsp_rows) {
            const TAVRO_MAC_TRIO& trio = m_dsp_floorplan->at(x, y);
            if (trio.slots[0])
                check.add_location(trio.slots[0]->chain_id, trio.slots[0]->zvr_id, m_merge_util->get_usage_estimate(trio.slots[0]->atom));
            if (trio.slots[1]) check.add_usage(m_merge_util->get_usage_estimate(trio.slots[1]->atom));
        }
    *used = check.used();
    return check.check(mac_refs());
}

// Relies on the has_been_placed flags, so it belongs after the placement attempts.
void TAVRO_MAC_MERGE_OP::print_user_nofit_message() { tavro_report_unplaced_macs(mac_refs(), max_dsps_to_list_in_errors); }
