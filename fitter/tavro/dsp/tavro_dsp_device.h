#pragma once
// What both MAC merges read of the device and the design about DSP locations: the device's DSP
// location and block counts with the user's limit, the rows one location spans, the DSP rows of a
// grid column, the locked box of a MAC's location constraint with its debug print, and the
// project's MAC merge setting.
#include "frame/tavro_box.h"

#include <ostream>
#include <vector>

class CDB_ATOM_NODE;
class CMP_FACADE;
class DEV_BASIC_INFO;
class DEV_DIE_INFO;
class DYGR_PLACE_INFO;
class FITCC_DESIGN;
class FITCC_DEVICE;
class FMAIN_LOCATION_CONSTRAINT;

// A MAC's locked box comes from source 14 when the constraint holds one of source 8.
inline constexpr int TAVRO_MAC_LOCKED_SOURCE = 8;
inline constexpr int TAVRO_MAC_LOCATION_SOURCE = 14;

struct TAVRO_DSP_COUNTS {
    int locations = 0;         // datum 1 of the DSP location element, 0 without one
    int blocks_available = 0;  // the virtual DSP element's count when it has one, else the locations
};

// The die of the current device and its placement grid; internal errors when either is missing.
struct TAVRO_DSP_DIE {
    DEV_DIE_INFO* die_info;
    DYGR_PLACE_INFO* place_info;
};
TAVRO_DSP_DIE tavro_current_dsp_die();

// The counts, then the locations cut to INI "tavro_max_dsp_locations_to_use" when that lies in
// [0, locations).
TAVRO_DSP_COUNTS tavro_dsp_counts(const DEV_BASIC_INFO* basic_info);

// Rows spanned by the first DSP location on the grid; 0 when there is none.
int tavro_dsp_location_height(const DEV_DIE_INFO* die_info, const DYGR_PLACE_INFO* place_info);

// The rows of column x whose sub-location 0 is a DSP location, ascending (none without a device).
std::vector<int> tavro_dsp_rows(const FITCC_DEVICE* device, int x, int num_rows);

// The locked box of the constraint; empty when unconstrained.
TAVRO_BOX tavro_mac_locked_box(const FMAIN_LOCATION_CONSTRAINT& constraint);

// "unconstrained" for an empty box, else "(xmin, ymin) -> (xmax, ymax)".
void tavro_write_location_constraint(std::ostream& out, const TAVRO_BOX& box);
// One entry of a placement dump: the MAC's id, name and (x, y, slot).
void tavro_write_placed_mac(std::ostream& out, const CDB_ATOM_NODE* atom, int x, int y, int slot);

// Debug lines naming the locked location or box the design gives the atom.
void tavro_print_mac_constraints_for_debug(FITCC_DESIGN* design, const CDB_ATOM_NODE* atom);

// The project's MAC merge setting (option 873) is defined for the family and has enum value `value`.
bool tavro_mac_merge_option_is(const CMP_FACADE* facade, int value);
// Merging for density: the project's MAC merge setting asks for it, or else INI
// "tavro_mac_merge_for_density" does.
bool tavro_mac_merge_for_density(const CMP_FACADE* facade);
