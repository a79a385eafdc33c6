/*
 * Packs a design's MAC atoms into shared DSP locations, either for real or as a count. A full run
 * gathers the MACs, gives each a place on a floorplan, checks the fit, optionally spreads them
 * out, and only then merges the atoms that share a location. The estimate works on an atom list
 * with open buckets instead and touches no floorplan. The constructor's flag picks which of the
 * two entry points may be used. Both rely on the family tables below, which the constructor fills
 * through the merge utility.
 */
#include "dsp/tavro_mac_merge.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cut_atom_dumper.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "dsp/tavro_kdsp_merge_util_families.h"
#include "dsp/tavro_mac_merge_signatures.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <map>

// These tables are indexed by merge type and shared by the whole program: constructing a merge op
// overwrites them. A lookup from mode to merge type means nothing until one has been constructed.
int max_macs_per_dsp_loc[TAVRO_NUM_MERGE_TYPES];
int num_dsp_locs_per_merge_type[TAVRO_NUM_MERGE_TYPES];
int merge_type_modes[TAVRO_NUM_MERGE_TYPES];
int max_dsps_to_list_in_errors = 10;

namespace {

constexpr int ADDRESS_REGISTER_ROW_DATUM = 52;

// Both corners belong to the box, hence the + 1: corners (2,3) and (4,3) give 3 * 1 = 3 locations.
// An empty box stands for "no constraint" and takes the caller's area, not 0.
int box_area(const TAVRO_BOX& box, int unconstrained_area) {
    if (tavro_box_is_empty(box)) return unconstrained_area;
    return (box.m_max_point.x - box.m_min_point.x + 1) * (box.m_max_point.y - box.m_min_point.y + 1);
}

}  // namespace

// Returns the index of the first entry in merge_type_modes equal to the mode, or -1 if none is.
// Callers must rule out -1 before using the result as an index.
int tavro_merge_type_of_mode(int mode) {
    const int* found = std::find(merge_type_modes, merge_type_modes + TAVRO_NUM_MERGE_TYPES, mode);
    return found == merge_type_modes + TAVRO_NUM_MERGE_TYPES ? -1 : static_cast<int>(found - merge_type_modes);
}

TAVRO_MAC_MERGE_OP::TAVRO_MAC_MERGE_OP(FITCC_ENV* env, bool estimate_only)
    : m_env(env), m_dsp_location_type(DEV_ELEMENT_DSP), m_estimate_only(estimate_only) {
    if (!m_env) TAVRO_INTERNAL_ERROR("m_env != nullptr");
    max_dsps_to_list_in_errors = cfg_get_int_value("tavro_max_dsps_to_list_in_errors", 10);
    m_design = m_env->get_design();
    if (!m_design) TAVRO_INTERNAL_ERROR("m_design != nullptr");
    const TAVRO_DSP_DIE die = tavro_current_dsp_die();
    m_die_info = die.die_info;
    m_place_info = die.place_info;

    m_merge_util = tavro_create_kdsp_merge_util(m_env);
    m_merge_util->get_params_for_family(TAVRO_NUM_MERGE_TYPES, max_macs_per_dsp_loc, num_dsp_locs_per_merge_type, merge_type_modes);
    m_num_cols = m_place_info->get_num_cols();
    m_num_rows = m_place_info->get_num_rows();

    const DEV_BASIC_INFO* basic_info = DMGR_UTILITY::get_current_device()->get_basic_info();
    const TAVRO_DSP_COUNTS counts = tavro_dsp_counts(basic_info);
    m_num_dsp_blocks_available = counts.blocks_available;
    m_dsp_location_height = tavro_dsp_location_height(m_die_info, m_place_info);
    m_num_dsp_locations = counts.locations;
    // The row is taken only when the device defines it and the ini setting does not allow DSPs to
    // cross it; otherwise the member keeps its initial value.
    if (basic_info && basic_info->is_valid_int_enum(ADDRESS_REGISTER_ROW_DATUM) &&
        !cfg_is_on("vpr_sv_allow_kdsps_to_cross_address_register_row", false))
        m_address_register_row = basic_info->get_int_data(ADDRESS_REGISTER_ROW_DATUM);
    m_debug = cfg_is_on("tavro_mac_merge_debug", false);
    // Only a full run owns a floorplan. In an estimate the pointer stays null, which is why the
    // destructor tests it.
    if (!m_estimate_only) m_dsp_floorplan = alloc_2d_array_of_dsp_floorplan();
}

TAVRO_MAC_MERGE_OP::~TAVRO_MAC_MERGE_OP() {
    if (m_dsp_floorplan) destroy_2d_array_of_dsp_floorplan(m_dsp_floorplan);
}

bool TAVRO_MAC_MERGE_OP::density_mode_is_on() const {
    const CMP_FACADE* cmp_facade = m_env->get_cmp();
    if (!cmp_facade) TAVRO_INTERNAL_ERROR("cmp_facade != nullptr");
    return tavro_mac_merge_for_density(cmp_facade);
}

bool TAVRO_MAC_MERGE_OP::work() {
    if (cfg_is_on("use_physical_mac_merge", false)) {
        tavro_debug_text("TAVRO_MAC_MERGE: Physical MAC merging is ON. Normal merge won't run.");
        return true;
    }
    // An estimating object has no floorplan to place on, so it must not get this far.
    if (m_estimate_only) TAVRO_INTERNAL_ERROR("!m_estimate_only");
    tavro_debug_text("TAVRO_MAC_MERGE: Performing MAC Merging.");
    CUT_ATOM_DUMPER dumper(m_env->get_chip_db_entry());
    if (m_debug) dumper.dump_current_atom_netlist(FIO_PATH("tavro_mac_pre_merge.echo"), false, false);
    if (m_num_dsp_locations == 0) return true;

    gather_mac_info();
    bool all_placed = true;
    for (const auto& info : m_mac_infos) {
        if (info->has_been_placed) TAVRO_INTERNAL_ERROR("!mac_info->has_been_placed");
        if (m_debug) tavro_debug("\tTAVRO_MAC_DEBUG: Placing MAC %d", static_cast<int>(info->atom->get_id()));
        // The placement call stands left of && so that it runs for every MAC, even after one has
        // failed. With the operands swapped, the first failure would stop all later attempts.
        all_placed = find_placement_for_given_mac(info.get(), true) && all_placed;
    }
    int num_dsp_locations_used = 0;
    bool fits = false;
    if (all_placed) {
        fits = check_floorplan(&num_dsp_locations_used);
    } else {
        print_user_nofit_message();
    }
    if (m_debug) tavro_debug("TAVRO_MAC_DEBUG: Initial floorplan check uses %d MACs", num_dsp_locations_used);

    // Spreading is tried only when the packed placement already fits and density is not the goal.
    // It changes the floorplan, so the check runs again, both to confirm that the result is still
    // legal and to refresh the location count reported below.
    if (!density_mode_is_on() && fits) {
        fits = spread_macs(num_dsp_locations_used);
        if (!check_floorplan(&num_dsp_locations_used)) TAVRO_INTERNAL_ERROR("check_floorplan(&num_dsp_locations_used)");
    }
    if (m_debug) dump_debug_info_to_file();
    // The short circuit keeps the netlist unmerged when the MACs do not fit or spreading fails.
    const bool result = fits && perform_merges();
    tavro_debug("TAVRO_MAC_MERGE: MAC Merging finished with %d MAC atoms (down from %d)", num_dsp_locations_used,
                static_cast<int>(m_mac_infos.size()));
    if (m_debug) dumper.dump_current_atom_netlist(FIO_PATH("tavro_mac_post_merge.echo"), false, false);
    return result;
}

// Orders MACs from the tightest location constraint to the loosest, so a box of 4 locations comes
// before an unconstrained MAC with area 1000. Ties go to the lower merge type, then the logical
// group, then the atom id, which keeps the order independent of the input order. The unconstrained
// area must be positive, or the check on sizes fails.
bool TAVRO_MAC_MERGE_OP::mac_info_sort(const TAVRO_MAC_MERGE_MAC_INFO* a, const TAVRO_MAC_MERGE_MAC_INFO* b, int unconstrained_area) {
    if (!a) TAVRO_INTERNAL_ERROR("a != nullptr");
    if (!b) TAVRO_INTERNAL_ERROR("b != nullptr");
    const int size_a = box_area(a->location_constraint, unconstrained_area);
    const int size_b = box_area(b->location_constraint, unconstrained_area);
    if (!(size_a > 0 && size_b > 0)) TAVRO_INTERNAL_ERROR("sizea > 0 && sizeb > 0");
    if (size_a != size_b) return size_a < size_b;
    const int type_a = tavro_merge_type_of_mode(a->mode);
    const int type_b = tavro_merge_type_of_mode(b->mode);
    if (type_a != type_b) return type_a < type_b;
    if (a->logical_group != b->logical_group) return a->logical_group < b->logical_group;
    return a->atom->get_id() < b->atom->get_id();
}

bool TAVRO_MAC_MERGE_OP::perform_merges() {
    if (!m_dsp_floorplan) TAVRO_INTERNAL_ERROR("m_dsp_floorplan != nullptr");
    bool result = true;
    for (size_t x = 0; x < m_dsp_floorplan->columns.size(); ++x) {
        for (const int y : m_dsp_floorplan->columns[x].dsp_rows) {
            const TAVRO_MAC_TRIO& trio = m_dsp_floorplan->at(static_cast<int>(x), y);
            // Slots are expected to fill from the front: an empty second slot means there is no
            // pair to merge, and a filled one implies that slot 0 can be dereferenced.
            if (!trio.slots[1]) continue;
            if (tavro_merge_type_of_mode(trio.slots[0]->mode) == -1) TAVRO_INTERNAL_ERROR("merge_mode != -1");
            TAVRO_MAC_ATOMS atoms;
            for (const TAVRO_MAC_MERGE_MAC_INFO* info : trio.slots)
                if (info) atoms.push_back(info->atom);
            // After the first failure no further merge is attempted, though the walk goes on
            // checking modes. Merges made before it are not undone here.
            if (result) result = m_merge_util->merge_mac_atoms(atoms, trio.slots[0]->mode);
        }
    }
    return result;
}

// Counts greedily, in list order. With capacity 2 and three compatible MACs, the first opens a
// bucket, the second fills it (count 1, bucket closed), and the third opens another that the final
// sum adds, giving 2.
uint64_t TAVRO_MAC_MERGE_OP::estimate_min_macs_required(const std::list<CDB_ATOM_NODE*>* atom_list) {
    if (!m_estimate_only) TAVRO_INTERNAL_ERROR("m_estimate_only");
    if (!atom_list) TAVRO_INTERNAL_ERROR("atom_list != nullptr");
    if (atom_list->empty()) TAVRO_INTERNAL_ERROR("!atom_list->empty()");
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "TAVRO_MAC_MERGE_OP::estimate_min_macs_required", BIN_LEVEL);
    uint64_t count = 0;
    TAVRO_MAC_MERGE_SIGNATURES signatures(m_merge_util.get());
    TAVRO_MAC_ESTIMATE_BUCKETS buckets[TAVRO_NUM_MERGE_TYPES];
    for (CDB_ATOM_NODE* atom : *atom_list) {
        // Null entries and atoms that are neither MACs nor DSP blocks take no DSP location, so
        // they are left out of the count.
        if (!atom || !(atom->is_mac() || atom->is_dsp_block())) continue;
        const int mode = m_merge_util->get_mergeable_mode_of_atom(atom);
        // A MAC that cannot merge takes a location of its own.
        if (mode == -1) {
            ++count;
            continue;
        }
        const int merge_type = tavro_merge_type_of_mode(mode);
        if (!(merge_type >= 0)) TAVRO_INTERNAL_ERROR("imerge_type >= 0");
        const int capacity = max_macs_per_dsp_loc[merge_type];
        if (!(capacity > 0)) TAVRO_INTERNAL_ERROR("max_macs_per_dsp_loc[imerge_type] > 0");
        if (capacity == 1) {
            ++count;
            continue;
        }
        TAVRO_MAC_ESTIMATE_BUCKETS& open = buckets[merge_type];
        const int signature = signatures.class_of(atom, mode);
        // A bucket must match in merge type, since each type has its own set, and the pair check
        // must accept the bucket's atom together with the new one.
        const int found = open.find_partner(signature, [&](CDB_ATOM_NODE* first) { return m_merge_util->can_merge_mac_pair({first, atom}, nullptr); });
        if (found < 0) {
            open.add(signature, atom);
            continue;
        }
        const size_t size = open.size_of(found);
        if (!(size < static_cast<size_t>(capacity))) TAVRO_INTERNAL_ERROR("dsp_bucket.size() < max_macs_per_dsp_loc[imerge_type]");
        // The new atom takes the last free place, so the location is counted now and its bucket
        // closed. This keeps every open bucket below capacity, as the check above demands; with
        // capacity 3, the second MAC is appended and the third closes the bucket.
        if (size == static_cast<size_t>(capacity - 1)) {
            ++count;
            open.close(found);
        } else {
            open.append(found, atom);
        }
    }
    // Buckets still open are partly filled, yet each needs a whole location.
    for (const TAVRO_MAC_ESTIMATE_BUCKETS& open : buckets) count += open.count();
    return count;
}
