// The physical merge's grid work: trial placement of pairs and singles near their analytic
// positions, the fit check, splitting of far-apart pairs, and the merges of what stays paired.
#include "dsp/tavro_mac_merge_physical.h"

#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"

#include <cstdlib>

namespace {

// Positions start, start - 1, start + 1, start - 2, ... inside [0, end): the lower one first at
// equal distance. `visit` returns true to stop; true when some visit stopped.
template <class VISIT>
bool visit_outwards(int start, int end, VISIT visit) {
    // Runs until both sides have left the range, so start may lie outside it. From 2 with end 5
    // the order is 2, 1, 3, 0, 4; from -1, the mark for no position, it is 0, 1, 2 and upwards.
    for (int distance = 0; start - distance >= 0 || start + distance < end; ++distance) {
        const int lower = start - distance;
        const int upper = start + distance;
        if (lower >= 0 && lower < end && visit(lower)) return true;
        // At distance 0 both sides are the same position, which the lower visit has already
        // covered.
        if (distance > 0 && upper >= 0 && upper < end && visit(upper)) return true;
    }
    return false;
}

}  // namespace

// Columns without DSP locations are empty vectors and are passed over, so callers can rely on the
// result naming a column with rows. A device without such a column is an internal error.
int TAVRO_MAC_MERGE_PHYSICAL_OP::find_closest_dsp_column(int x) const {
    int found = -1;
    visit_outwards(x, m_num_cols, [&](int column) {
        if (m_dsp_floorplan[static_cast<size_t>(column)].empty()) return false;
        found = column;
        return true;
    });
    if (found == -1) TAVRO_INTERNAL_ERROR("Could not find closest dsp column");
    return found;
}

// Pairs come in the order set by sort_merging_pairs, so the most constrained choose first. A
// failure does not stop the loop: the remaining MACs are still tried, and the message can then
// list the ones that found no place.
bool TAVRO_MAC_MERGE_PHYSICAL_OP::trial_placement() {
    bool all_placed = true;
    for (const TAVRO_MAC_MERGE_INDEX_PAIR& pair : m_merging_pairs) {
        const bool placed = pair.second < 0 ? find_placement_for_given_mac(m_mac_atom_info[static_cast<size_t>(pair.first)], false)
                                            : find_placement_for_given_pair(pair);
        all_placed = placed && all_placed;
    }
    if (!all_placed) print_user_nofit_message();
    return all_placed;
}

bool TAVRO_MAC_MERGE_PHYSICAL_OP::find_placement_for_given_pair(const TAVRO_MAC_MERGE_INDEX_PAIR& pair) {
    TAVRO_MAC_MERGE_NODE& a = m_mac_atom_info[static_cast<size_t>(pair.first)];
    TAVRO_MAC_MERGE_NODE& b = m_mac_atom_info[static_cast<size_t>(pair.second)];
    // Two locked boxes that do not meet leave no common location, so the search for one is
    // skipped.
    const bool disjoint_boxes = !tavro_box_is_empty(a.location_constraint) && !tavro_box_is_empty(b.location_constraint) &&
                                !has_bbox_overlap(a.location_constraint, b.location_constraint);
    // The shared search starts at the first member's column and row, then tries the other columns.
    // If it fails, the pair is given up and its members are placed one by one.
    if (compatible(a, b) && !disjoint_boxes &&
        (find_placement_in_column(find_closest_dsp_column(a.apl_x), pair, false) || find_placement_without_apl_info(pair, false)))
        return true;
    // Both calls run before the results are combined, so the second MAC is tried even when the
    // first found nothing. As exclusive is false, either may still join a compatible MAC already
    // on the grid.
    const bool first_placed = find_placement_for_given_mac(a, false);
    const bool second_placed = find_placement_for_given_mac(b, false);
    return first_placed && second_placed;
}

// With exclusive set only a free location will do, which spread_overlap_macs needs to separate a
// pair. Otherwise a location holding one compatible MAC is accepted too.
bool TAVRO_MAC_MERGE_PHYSICAL_OP::find_placement_for_given_mac(TAVRO_MAC_MERGE_NODE& node, bool exclusive) {
    const int x = find_closest_dsp_column(node.apl_x);
    if (m_dsp_floorplan[static_cast<size_t>(x)].empty()) TAVRO_INTERNAL_ERROR("!m_dsp_floorplan[dsp_column_index].empty()");
    const TAVRO_MAC_MERGE_INDEX_PAIR single{node.index, -1};
    if (find_placement_in_column(x, single, exclusive)) return true;
    if (m_debug_verbose) tavro_debug("NOTICE: Can't find placement in its apl dsp column. MAC=%d", static_cast<int>(node.atom->get_id()));
    return find_placement_without_apl_info(single, exclusive);
}

bool TAVRO_MAC_MERGE_PHYSICAL_OP::find_placement_in_column(int x, const TAVRO_MAC_MERGE_INDEX_PAIR& pair, bool exclusive) {
    std::vector<TAVRO_PHYSICAL_DSP_CELL>& column = m_dsp_floorplan[static_cast<size_t>(x)];
    if (column.empty()) TAVRO_INTERNAL_ERROR("!m_dsp_floorplan[dsp_column_index].empty()");
    TAVRO_MAC_MERGE_NODE& first = m_mac_atom_info[static_cast<size_t>(pair.first)];
    // Returning false from the visit moves on to the next nearest row; returning true ends the
    // search with the grid updated.
    return visit_outwards(first.apl_y, m_num_rows, [&](int y) {
        TAVRO_PHYSICAL_DSP_CELL& cell = column[static_cast<size_t>(y)];
        if (!cell.is_dsp_location) return false;
        if (pair.second >= 0) {
            TAVRO_MAC_MERGE_NODE& second = m_mac_atom_info[static_cast<size_t>(pair.second)];
            // A pair needs a free cell, and both members must be allowed there before anything is
            // written, so a rejected row leaves grid and records as they were.
            if (cell.first_mac != -1 || !is_legal(first, x, y, false) || !is_legal(second, x, y, false)) return false;
            cell.first_mac = first.index;
            cell.second_mac = second.index;
            first.placed = second.placed = true;
            if (m_debug_verbose) tavro_debug("Placing mac %d and mac %d", static_cast<int>(first.atom->get_id()), static_cast<int>(second.atom->get_id()));
            return true;
        }
        if (!is_legal(first, x, y, exclusive)) return false;
        // is_legal has let this MAC in, so the cell is either free or holds one compatible MAC and
        // has its second place open.
        if (cell.first_mac == -1) {
            cell.first_mac = first.index;
            if (m_debug_verbose) tavro_debug("Placing mac %d", static_cast<int>(first.atom->get_id()));
        } else {
            cell.second_mac = first.index;
            if (m_debug_verbose) tavro_debug("Placing mac %d with some other dsp", static_cast<int>(first.atom->get_id()));
        }
        // The cell that a MAC held before is not cleared here; a caller that moves a placed MAC
        // has to do that itself.
        first.placed = true;
        return true;
    });
}

// Columns are tried from 0 upwards, not by nearness, but inside each one the search still starts
// at the first member's analytic row.
bool TAVRO_MAC_MERGE_PHYSICAL_OP::find_placement_without_apl_info(const TAVRO_MAC_MERGE_INDEX_PAIR& pair, bool exclusive) {
    for (int x = 0; x < m_num_cols; ++x)
        if (!m_dsp_floorplan[static_cast<size_t>(x)].empty() && find_placement_in_column(x, pair, exclusive)) return true;
    return false;
}

// Checks the locked box, then the region, then who is in the cell. Occupancy is judged by
// first_mac alone, so every change to the grid must fill first_mac before second_mac and never
// leave the second by itself.
bool TAVRO_MAC_MERGE_PHYSICAL_OP::is_legal(const TAVRO_MAC_MERGE_NODE& node, int x, int y, bool exclusive) {
    if (!tavro_box_is_empty(node.location_constraint) && !tavro_box_contains(node.location_constraint, x, y)) return false;
    if (node.zvr_id >= 0 && !is_dsp_location_in_zvr(x, y, node.zvr_id)) return false;
    const TAVRO_PHYSICAL_DSP_CELL& cell = m_dsp_floorplan[static_cast<size_t>(x)][static_cast<size_t>(y)];
    if (cell.first_mac == -1) return true;
    return !exclusive && cell.second_mac == -1 && compatible(node, m_mac_atom_info[static_cast<size_t>(cell.first_mac)]);
}

// The placed flags are copied at the time of the call, so the list has to be built again after
// MACs have been placed.
std::vector<TAVRO_DSP_MAC_REF> TAVRO_MAC_MERGE_PHYSICAL_OP::mac_refs() const {
    std::vector<TAVRO_DSP_MAC_REF> refs;
    refs.reserve(m_mac_atom_info.size());
    for (const TAVRO_MAC_MERGE_NODE& node : m_mac_atom_info) refs.push_back({node.atom, node.chain_id, node.zvr_id, node.placed});
    return refs;
}

// The logical merge's fit check, with chains limited by the rows alone and no row taken out of
// the regions.
bool TAVRO_MAC_MERGE_PHYSICAL_OP::check_floorplan(int& count) {
    const TAVRO_DSP_FIT_LIMITS limits{m_num_rows, m_dsp_location_height, -1, m_num_dsp_locations, m_num_dsp_blocks_available, m_num_chains,
                                      m_max_dsps_to_list_in_errors};
    TAVRO_DSP_FIT_CHECK check(limits, m_zvr_dsp_bboxes, m_env->get_xacto_region_list());
    for (const std::vector<TAVRO_PHYSICAL_DSP_CELL>& column : m_dsp_floorplan)
        for (const TAVRO_PHYSICAL_DSP_CELL& cell : column) {
            if (!cell.is_dsp_location) continue;
            // A location is counted once, with the chain and region of its first MAC. A second MAC
            // adds only its usage, so a pair counts as one location with two usage estimates.
            if (cell.first_mac != -1) {
                const TAVRO_MAC_MERGE_NODE& first = m_mac_atom_info[static_cast<size_t>(cell.first_mac)];
                check.add_location(first.chain_id, first.zvr_id, m_merge_util->get_usage_estimate(first.atom));
            }
            if (cell.second_mac != -1) check.add_usage(m_merge_util->get_usage_estimate(m_mac_atom_info[static_cast<size_t>(cell.second_mac)].atom));
        }
    // Set before the check runs, so the caller receives the count even when the check fails.
    count = check.used();
    return check.check(mac_refs());
}

void TAVRO_MAC_MERGE_PHYSICAL_OP::get_zvr_dsp_capacity(int zvr_id, int& capacity, int& longest) const {
    m_zvr_dsp_bboxes.capacity(zvr_id, m_dsp_location_height, -1, capacity, longest);
}

bool TAVRO_MAC_MERGE_PHYSICAL_OP::is_dsp_location_in_zvr(int x, int y, int zvr_id) const { return m_zvr_dsp_bboxes.contains(x, y, zvr_id); }

// While DSP locations are to spare at the start of a column, pairs of the column that are not
// chained and lie further apart than the threshold give one member a location of its own.
bool TAVRO_MAC_MERGE_PHYSICAL_OP::spread_overlap_macs(int& count) {
    // The count is compared only between columns, so a column once begun is finished. Each split
    // also needs a free cell, and without one the pair stays together.
    for (int x = 0; x < m_num_cols && count < m_num_dsp_locations; ++x) {
        std::vector<TAVRO_PHYSICAL_DSP_CELL>& column = m_dsp_floorplan[static_cast<size_t>(x)];
        for (TAVRO_PHYSICAL_DSP_CELL& cell : column) {
            // A MAC moved to a later row of this same column is met again there, but it stands
            // alone and is passed over.
            if (!cell.is_dsp_location || cell.first_mac == -1 || cell.second_mac == -1) continue;
            TAVRO_MAC_MERGE_NODE& first = m_mac_atom_info[static_cast<size_t>(cell.first_mac)];
            TAVRO_MAC_MERGE_NODE& second = m_mac_atom_info[static_cast<size_t>(cell.second_mac)];
            if (first.chain_id != -1) continue;
            const int distance = std::abs(second.apl_x - first.apl_x) + std::abs(second.apl_y - first.apl_y);
            // The threshold itself still counts as near: with a threshold of 5, a pair 5 apart
            // stays and one 6 apart is split.
            if (distance <= m_distance_threshold) continue;
            // The exclusive search cannot return this same cell, because its first_mac is still
            // set. The old entry is cleared only after the new place is found, so a failed search
            // changes nothing.
            if (find_placement_for_given_mac(second, true)) {
                cell.second_mac = -1;
                ++count;
            } else if (find_placement_for_given_mac(first, true)) {
                // The second member moves up into the first place, which keeps the rule that
                // is_legal depends on.
                cell.first_mac = cell.second_mac;
                cell.second_mac = -1;
                ++count;
            }
        }
    }
    return true;
}

// Changes the netlist, so it belongs after the fit check and the splitting. Cells with one MAC are
// left alone, and the first member's mode is used for the merge.
bool TAVRO_MAC_MERGE_PHYSICAL_OP::perform_merges() {
    for (int x = 0; x < m_num_cols; ++x)
        for (const TAVRO_PHYSICAL_DSP_CELL& cell : m_dsp_floorplan[static_cast<size_t>(x)]) {
            if (!cell.is_dsp_location || cell.first_mac == -1 || cell.second_mac == -1) continue;
            const TAVRO_MAC_MERGE_NODE& first = m_mac_atom_info[static_cast<size_t>(cell.first_mac)];
            const TAVRO_MAC_MERGE_NODE& second = m_mac_atom_info[static_cast<size_t>(cell.second_mac)];
            if (m_debug) tavro_debug("Merging MAC %d and MAC %d", static_cast<int>(first.atom->get_id()), static_cast<int>(second.atom->get_id()));
            TAVRO_MAC_ATOMS atoms = {first.atom, second.atom};
            const bool result = m_merge_util->merge_mac_atoms(atoms, first.mode);
            if (!result) TAVRO_INTERNAL_ERROR("result");
        }
    return true;
}

void TAVRO_MAC_MERGE_PHYSICAL_OP::print_user_nofit_message() { tavro_report_unplaced_macs(mac_refs(), m_max_dsps_to_list_in_errors); }

void TAVRO_MAC_MERGE_PHYSICAL_OP::print_constraints_on_atom_for_debug(const CDB_ATOM_NODE* atom) {
    tavro_print_mac_constraints_for_debug(m_design, atom);
}
