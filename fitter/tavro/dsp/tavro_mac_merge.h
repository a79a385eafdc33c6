#pragma once
// The logical MAC merge: before placement, decides which MAC atoms share one DSP location and
// merges each group into one MAC. It places every DSP atom first-fit on a grid of the device's
// DSP locations under its location constraint and Zorvel region, checks chains, regions and the
// device's DSP count, spreads merged partners out again while DSP locations are to spare (unless
// density is asked for), then has the family's merge utility merge what still shares a location.
//
// An estimate-only instance (no grid) answers how many DSP locations a list of atoms needs.
#include "dsp/tavro_dsp_device.h"
#include "dsp/tavro_dsp_floorplan.h"
#include "dsp/tavro_kdsp_merge_util.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DEV_DIE_INFO;
class DYGR_PLACE_INFO;
class FITCC_DESIGN;
class FITCC_ENV;

inline constexpr int TAVRO_NUM_MERGE_TYPES = 3;

// Family parameters by merge type, refilled by every construction from the merge utility.
extern int max_macs_per_dsp_loc[TAVRO_NUM_MERGE_TYPES];         // MACs one DSP location may hold
extern int num_dsp_locs_per_merge_type[TAVRO_NUM_MERGE_TYPES];  // DSP locations a merged group spans
extern int merge_type_modes[TAVRO_NUM_MERGE_TYPES];             // the MAC mode of each merge type
// Node names listed under a DSP message (INI "tavro_max_dsps_to_list_in_errors").
extern int max_dsps_to_list_in_errors;

struct TAVRO_MAC_MERGE_MAC_INFO {
    bool has_been_placed = false;
    int mode = -1;           // mergeable mode, -1: cannot merge
    int logical_group = -1;  // merge group
    int chain_id = -1;       // DSP chain, -1: none
    int zvr_id = -1;         // Zorvel region confined to, -1: none
    TAVRO_BOX location_constraint = TAVRO_EMPTY_BOX;  // locked box; empty: unconstrained
    CDB_ATOM_NODE* atom = nullptr;
};

// One DSP location: slot 0 holds the first MAC placed there, slots 1 and 2 those merged with it.
struct TAVRO_MAC_TRIO {
    TAVRO_MAC_MERGE_MAC_INFO* slots[3] = {nullptr, nullptr, nullptr};
};

// The DSP locations by column x and row y; a column without DSP locations has no rows.
struct TAVRO_MAC_FLOORPLAN {
    struct COLUMN {
        std::vector<std::optional<TAVRO_MAC_TRIO>> cells;  // by row; a cell exists at a DSP location
        std::vector<int> dsp_rows;                          // rows of the cells, ascending
    };
    std::vector<COLUMN> columns;
    TAVRO_MAC_TRIO& at(int x, int y) { return *columns[static_cast<size_t>(x)].cells[static_cast<size_t>(y)]; }
};

class TAVRO_MAC_MERGE_OP {
public:
    TAVRO_MAC_MERGE_OP(FITCC_ENV* env, bool estimate_only);
    ~TAVRO_MAC_MERGE_OP();
    TAVRO_MAC_MERGE_OP(const TAVRO_MAC_MERGE_OP&) = delete;
    TAVRO_MAC_MERGE_OP& operator=(const TAVRO_MAC_MERGE_OP&) = delete;

    // The whole merge; true on success or when there is nothing to do. False when the design's
    // DSP requirements cannot be met (reported to the user, the netlist unchanged) or a merge
    // failed.
    bool work();
    // DSP locations the atoms need once merged (estimate-only instances).
    uint64_t estimate_min_macs_required(const std::list<CDB_ATOM_NODE*>* atom_list);

    // Whether a goes before b: the smaller location box first (an empty box counts as the whole
    // grid, `unconstrained_area`), then the smaller merge type, group and atom id.
    static bool mac_info_sort(const TAVRO_MAC_MERGE_MAC_INFO* a, const TAVRO_MAC_MERGE_MAC_INFO* b, int unconstrained_area);

protected:
    bool gather_mac_info();
    void assign_logical_groups();
    bool perform_merges();
    bool density_mode_is_on() const;

    // Grid and placement.
    std::unique_ptr<TAVRO_MAC_FLOORPLAN> alloc_2d_array_of_dsp_floorplan();
    void destroy_2d_array_of_dsp_floorplan(std::unique_ptr<TAVRO_MAC_FLOORPLAN>& floorplan);
    bool place_mac_at_xy_location_if_legal(TAVRO_MAC_MERGE_MAC_INFO* info, int x, int y, bool);
    bool find_placement_for_given_mac(TAVRO_MAC_MERGE_MAC_INFO* info, bool allow_sharing);
    bool spread_macs(int used);
    bool move_to_free_location(TAVRO_MAC_MERGE_MAC_INFO* info);
    bool check_floorplan(int* used);
    void print_user_nofit_message();
    std::vector<TAVRO_DSP_MAC_REF> mac_refs() const;

    // Debug output.
    void dump_debug_info_to_file();
    void print_constraints_on_atom_for_debug(const CDB_ATOM_NODE* atom);

    FITCC_ENV* m_env;
    FITCC_DESIGN* m_design = nullptr;
    DEV_DIE_INFO* m_die_info = nullptr;
    DYGR_PLACE_INFO* m_place_info = nullptr;
    std::unique_ptr<TAVRO_KDSP_MERGE_UTIL_INTERFACE> m_merge_util;
    std::unique_ptr<TAVRO_MAC_FLOORPLAN> m_dsp_floorplan;
    std::vector<TAVRO_BOX> m_dsp_segments;
    TAVRO_DSP_REGION_BOXES m_zvr_dsp_bboxes;
    std::vector<std::unique_ptr<TAVRO_MAC_MERGE_MAC_INFO>> m_mac_infos;
    int m_dsp_location_type;
    int m_num_dsp_locations = 0;
    int m_num_dsp_blocks_available = 0;
    int m_num_rows = 0;
    int m_num_cols = 0;
    int m_dsp_location_height = 1;
    int m_num_chains = 0;
    int m_address_register_row = -1;
    bool m_estimate_only;
    bool m_debug = false;
};

// The merge type of a MAC mode (the first whose mode it is), -1 for none.
int tavro_merge_type_of_mode(int mode);
