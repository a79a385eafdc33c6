#pragma once
// The physical MAC merge: after analytic placement, pairs MACs that may share a DSP block within
// each DSP column by their rows, places every pair (or single MAC) on a grid of the device's DSP
// locations near its analytic position, checks the result like the logical merge does, splits
// pairs whose members lie far apart while DSP locations are to spare (unless density is asked
// for), and merges the pairs that remain. The grid is a feasibility model: no atom location is
// written, only the merges.
#include "dsp/tavro_dsp_device.h"
#include "dsp/tavro_dsp_floorplan.h"
#include "dsp/tavro_kdsp_merge_util.h"
#include "ktl_hash_lite.h"

#include <memory>
#include <set>
#include <vector>

class DEV_DIE_INFO;
class DYGR_PLACE_INFO;
class FITCC_DESIGN;
class FITCC_ENV;

struct TAVRO_MAC_MERGE_NODE {
    bool placed = false;
    int mode = -1;  // mergeable mode, -1: cannot merge
    int index = -1;
    int compatible_group = -1;
    int chain_id = -1;
    int zvr_id = -1;  // Zorvel region confined to, -1: none
    int apl_x = -1;   // DSP column nearest the analytic position, -1: no position
    int apl_y = -1;   // analytic row, -1: no position
    TAVRO_BOX location_constraint = TAVRO_EMPTY_BOX;  // locked box; empty: unconstrained
    CDB_ATOM_NODE* atom = nullptr;
};

// Node indices of a pair; second is -1 for a MAC placed alone.
struct TAVRO_MAC_MERGE_INDEX_PAIR {
    int first = -1;
    int second = -1;
};

struct TAVRO_PHYSICAL_DSP_CELL {
    int first_mac = -1;
    int second_mac = -1;
    bool is_dsp_location = false;
};

class TAVRO_MAC_MERGE_PHYSICAL_OP {
public:
    explicit TAVRO_MAC_MERGE_PHYSICAL_OP(FITCC_ENV* env);
    ~TAVRO_MAC_MERGE_PHYSICAL_OP();
    TAVRO_MAC_MERGE_PHYSICAL_OP(const TAVRO_MAC_MERGE_PHYSICAL_OP&) = delete;
    TAVRO_MAC_MERGE_PHYSICAL_OP& operator=(const TAVRO_MAC_MERGE_PHYSICAL_OP&) = delete;

    // True when merging was off, skipped or done; false when pairing, placement or the fit check
    // failed (reported to the user, the netlist unchanged).
    bool do_transformation();

protected:
    using NODE_INDEX_MAP = KTL_HASH_LITE<int, int>;

    static bool merge_enabled();
    void alloc_2d_array_of_dsp_floorplan();

    // Records, groups and pairs.
    bool gather_mac_info();
    bool collect_mac_atoms(NODE_INDEX_MAP& node_of_atom, std::set<int>& regions_seen);
    bool collect_floating_zvr_bboxes(const std::set<int>& regions_seen);
    bool collect_chain_info(const NODE_INDEX_MAP& node_of_atom);
    bool group_compatible_nodes();
    bool compatible(const TAVRO_MAC_MERGE_NODE& a, const TAVRO_MAC_MERGE_NODE& b);
    static bool has_bbox_overlap(const TAVRO_BOX& box1, const TAVRO_BOX& box2);
    bool sort_groups_by_column();
    bool make_mergeable_pairs();
    void pair_within_column(const std::vector<int>& dsp_column);
    int find_index_to_skip(const std::vector<int>& dsp_column) const;
    void pair_within_column_even_odd_macs(const std::vector<int>& dsp_column, int index_to_skip);
    void sort_merging_pairs();
    int sort_merging_pairs_helper_get_size(const TAVRO_MAC_MERGE_INDEX_PAIR& pair) const;

    // Placement on the grid, fit check, splitting and merging.
    int find_closest_dsp_column(int x) const;
    bool trial_placement();
    bool find_placement_for_given_pair(const TAVRO_MAC_MERGE_INDEX_PAIR& pair);
    bool find_placement_for_given_mac(TAVRO_MAC_MERGE_NODE& node, bool exclusive);
    bool find_placement_in_column(int x, const TAVRO_MAC_MERGE_INDEX_PAIR& pair, bool exclusive);
    bool find_placement_without_apl_info(const TAVRO_MAC_MERGE_INDEX_PAIR& pair, bool exclusive);
    bool is_legal(const TAVRO_MAC_MERGE_NODE& node, int x, int y, bool exclusive);
    bool check_floorplan(int& count);
    void get_zvr_dsp_capacity(int zvr_id, int& capacity, int& longest) const;
    bool is_dsp_location_in_zvr(int x, int y, int zvr_id) const;
    bool spread_overlap_macs(int& count);
    bool perform_merges();
    void print_user_nofit_message();
    void print_constraints_on_atom_for_debug(const CDB_ATOM_NODE* atom);
    std::vector<TAVRO_DSP_MAC_REF> mac_refs() const;

    // Debug output.
    void dump_debug_info_to_file();
    void dump_netlist(const char* file_name);

    FITCC_ENV* m_env;
    FITCC_DESIGN* m_design = nullptr;
    DEV_DIE_INFO* m_die_info = nullptr;
    DYGR_PLACE_INFO* m_place_info = nullptr;
    std::unique_ptr<TAVRO_KDSP_MERGE_UTIL_INTERFACE> m_merge_util;
    std::vector<std::vector<TAVRO_PHYSICAL_DSP_CELL>> m_dsp_floorplan;  // by column, then row
    std::vector<TAVRO_BOX> m_dsp_segments;
    TAVRO_DSP_REGION_BOXES m_zvr_dsp_bboxes;
    std::vector<std::vector<int>> m_compatible_groups;
    std::vector<TAVRO_MAC_MERGE_NODE> m_mac_atom_info;
    std::vector<TAVRO_MAC_MERGE_INDEX_PAIR> m_merging_pairs;
    int m_dsp_location_type;
    bool m_merge_enabled;
    int m_num_dsp_locations = 0;
    int m_num_dsp_blocks_available = 0;
    int m_num_rows = 0;
    int m_num_cols = 0;
    int m_dsp_location_height = 1;
    int m_num_chains = 0;
    int m_grid_area = 0;
    int m_max_dsps_to_list_in_errors = 10;
    int m_distance_threshold = -1;
    bool m_debug = false;
    bool m_debug_verbose = false;
};
