#pragma once
// What both MAC merges share about DSP locations: the DSP boxes of the Zorvel regions that MACs
// are confined to, with their capacity and longest contiguous run; the fit check of a floorplan
// (DSP chains against the device's and their region's longest run, region capacities, the
// device's DSP count) with its user messages; and the report of MACs that found no location.
//
// Messages list the nodes concerned as sub-messages, at most `max_names` of them followed by one
// count of the rest; region messages carry the region's DSP locations as a location list.
#include "frame/tavro_box.h"

#include <set>
#include <string>
#include <vector>

class CDB_ATOM_NODE;
class FMAIN_XACTO_REGION_LIST;

// One MAC as the messages list it, in listing order.
struct TAVRO_DSP_MAC_REF {
    const CDB_ATOM_NODE* atom;
    int chain_id;  // -1: no chain
    int zvr_id;    // -1: no region
    bool placed;
};

// Appends the column's contiguous DSP runs: one box per maximal run of DSP rows (ascending) that
// follow each other at one location height, from the first row to the last location's top row.
void tavro_append_dsp_runs(int x, const std::vector<int>& dsp_rows, int location_height, std::vector<TAVRO_BOX>& segments);

class TAVRO_DSP_REGION_BOXES {
public:
    // Entry per region of the list (none without a list); for each id seen whose record the list
    // returns, the region's parts of the DSP segments (all of them when a leading placement flag
    // is set), boxes of one column that touch joined until none do.
    void build(const FMAIN_XACTO_REGION_LIST* regions, const std::set<int>& ids_seen, const std::vector<TAVRO_BOX>& dsp_segments);
    int size() const { return static_cast<int>(m_boxes.size()); }
    const std::vector<TAVRO_BOX>& boxes(int zvr_id) const;
    // Whether (x, y) lies in one of the region's boxes; a bad id is an internal error.
    bool contains(int x, int y, int zvr_id) const;
    // The region's DSP locations (location height h) and its longest run of them that does not
    // cross the address-register row (-1: none).
    void capacity(int zvr_id, int location_height, int address_register_row, int& capacity, int& longest) const;

private:
    std::vector<std::vector<TAVRO_BOX>> m_boxes;
};

struct TAVRO_DSP_FIT_LIMITS {
    int num_rows;
    int location_height;
    int address_register_row;  // -1: none
    int num_dsp_locations;
    int num_dsp_blocks_available;
    int num_chains;
    int max_names;
};

// Counts a floorplan's locations in use, then checks them.
class TAVRO_DSP_FIT_CHECK {
public:
    TAVRO_DSP_FIT_CHECK(const TAVRO_DSP_FIT_LIMITS& limits, const TAVRO_DSP_REGION_BOXES& region_boxes, const FMAIN_XACTO_REGION_LIST* regions);
    // A location in use, by the MAC in its first slot, and the usage it adds.
    void add_location(int chain_id, int zvr_id, double usage);
    // A MAC sharing a location adds only its usage.
    void add_usage(double usage) { m_usage += usage; }
    int used() const { return m_used; }
    // Posts what fails; true when everything fits.
    bool check(const std::vector<TAVRO_DSP_MAC_REF>& macs) const;

private:
    bool check_chains(const std::vector<TAVRO_DSP_MAC_REF>& macs) const;
    bool check_device() const;
    bool check_regions(const std::vector<TAVRO_DSP_MAC_REF>& macs) const;

    TAVRO_DSP_FIT_LIMITS m_limits;
    const TAVRO_DSP_REGION_BOXES& m_region_boxes;
    const FMAIN_XACTO_REGION_LIST* m_regions;
    int m_used = 0;
    double m_usage = 0.0;
    std::vector<int> m_region_count;
    std::vector<int> m_region_capacity;  // -1: not computed
    std::vector<int> m_region_longest;
    std::vector<int> m_chain_length;
    std::vector<int> m_chain_region;  // -1 none, -2 several
};

// Posts the error naming the MACs not placed; there must be one.
void tavro_report_unplaced_macs(const std::vector<TAVRO_DSP_MAC_REF>& macs, int max_names);
