/*
 * Turns what the device database, INI settings and project options say about DSP locations into
 * plain numbers, row lists and boxes for the MAC merge code. The functions keep no state: a caller
 * passes in the pointers it holds, such as the die and placement grid from tavro_current_dsp_die,
 * and gets a value back. A missing DSP element or grid device gives a count of 0 or an empty list,
 * whereas a missing die is an internal error. The rest read a MAC's locked constraint and write
 * boxes and placements as text.
 */
#include "dsp/tavro_dsp_device.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_facade.h"
#include "db/db_acf.h"
#include "db/db_cdb_atom.h"
#include "db/db_hdb_option.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_device.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"

#include <optional>

namespace {

constexpr int DSP_COUNT_DATUM = 1;
constexpr int VIRTUAL_DSP_ALT_COUNT_DATUM = 2;
constexpr ACF_VARIABLE_TYPE_ENUM MAC_MERGE_OPTION = ACF_VARIABLE_TYPE_ENUM(873);
constexpr int MAC_MERGE_FOR_DENSITY = 101;

// An integer datum of a device element, when the element and the datum exist.
std::optional<int> element_datum(const DEV_BASIC_INFO* basic_info, DEV_ELEMENT_ENUM element, int datum) {
    const DEV_ELEMENT_DESC* desc = basic_info ? basic_info->get_element_by_enum(element) : nullptr;
    // A device without the datum yields nullopt rather than 0. tavro_dsp_counts needs that
    // difference: a virtual DSP count of 0 replaces the location count, while a missing one does
    // not.
    if (!desc || !desc->is_valid_int_enum(datum)) return std::nullopt;
    return desc->get_int_data(datum);
}

}  // namespace

TAVRO_DSP_DIE tavro_current_dsp_die() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    DEV_DIE_INFO* die_info = device ? device->get_die_info() : nullptr;
    if (!die_info) TAVRO_INTERNAL_ERROR("m_die_info != nullptr");
    DYGR_PLACE_INFO* place_info = die_info->get_dygr_die_info() ? die_info->get_dygr_die_info()->get_place_info() : nullptr;
    if (!place_info) TAVRO_INTERNAL_ERROR("m_place_info != nullptr");
    return {die_info, place_info};
}

TAVRO_DSP_COUNTS tavro_dsp_counts(const DEV_BASIC_INFO* basic_info) {
    TAVRO_DSP_COUNTS counts;
    counts.locations = element_datum(basic_info, DEV_ELEMENT_DSP, DSP_COUNT_DATUM).value_or(0);
    counts.blocks_available = counts.locations;
    if (const std::optional<int> blocks = element_datum(basic_info, DEV_ELEMENT_DSP_VIRTUAL, DSP_COUNT_DATUM)) {
        counts.blocks_available = *blocks;
        const std::optional<int> virtual_blocks = element_datum(basic_info, DEV_ELEMENT_DSP_VIRTUAL, VIRTUAL_DSP_ALT_COUNT_DATUM);
        // A main count below 1 falls back to the second datum when the device defines it: 0 and 40
        // give 40 blocks, while 0 with no second datum stays 0.
        if (counts.blocks_available < 1 && virtual_blocks) {
            counts.blocks_available = *virtual_blocks;
            tavro_debug("virtual dsp avail=%d", counts.blocks_available);
        }
    }
    // The default of -1 means no limit, and 0 is a real limit that leaves no locations. The cut
    // does not touch blocks_available, which is settled above: 100 locations with a limit of 40
    // become 40, with a limit of 200 they stay 100.
    const int limit = cfg_get_int_value("tavro_max_dsp_locations_to_use", -1);
    if (limit >= 0 && limit < counts.locations) {
        tavro_debug_braces("TAVRO_MAC_MERGE: Limiting number of DSP locations available to {}, instead of default {}", limit, counts.locations);
        counts.locations = limit;
    }
    return counts;
}

int tavro_dsp_location_height(const DEV_DIE_INFO* die_info, const DYGR_PLACE_INFO* place_info) {
    // The first DSP block found sets the height, and later ones are not looked at. A result of 0
    // must not reach the chain check of TAVRO_DSP_FIT_CHECK, which divides by the height and
    // raises an internal error unless it is positive.
    for (const DYGR_PLACE_BLOCK& block : place_info->get_place_blocks())
        if (block.get_element_enum() == DEV_ELEMENT_DSP) return die_info->get_dygr_die_info()->get_location_height(block.get_gid());
    return 0;
}

std::vector<int> tavro_dsp_rows(const FITCC_DEVICE* device, int x, int num_rows) {
    std::vector<int> rows;
    // Testing device in the loop condition makes a null device give an empty list. The ascending
    // order matters to tavro_append_dsp_runs.
    for (int y = 0; device && y < num_rows; ++y)
        if (device->get_physical_location_type(x, y, 0) == DEV_ELEMENT_DSP) rows.push_back(y);
    return rows;
}

TAVRO_BOX tavro_mac_locked_box(const FMAIN_LOCATION_CONSTRAINT& constraint) {
    // Source 8 acts as a gate and source 14 holds the coordinates, so a constraint with just one
    // of them counts as unconstrained.
    if (!constraint.has_locked_constraint(FMAIN_CONSTRAINT_SOURCE(TAVRO_MAC_LOCKED_SOURCE)) || !constraint.has_locked_constraint(FMAIN_CONSTRAINT_SOURCE(TAVRO_MAC_LOCATION_SOURCE))) return TAVRO_EMPTY_BOX;
    const FMAIN_LOCKED_CONSTRAINT& locked = constraint.get_locked_constraint(FMAIN_CONSTRAINT_SOURCE(TAVRO_MAC_LOCATION_SOURCE));
    if (locked.is_specified_exactly()) return tavro_box(locked.get_xmin(), locked.get_ymin(), locked.get_xmin(), locked.get_ymin());
    return tavro_box(locked.get_xmin(), locked.get_ymin(), locked.get_xmax(), locked.get_ymax());
}

void tavro_print_mac_constraints_for_debug(FITCC_DESIGN* design, const CDB_ATOM_NODE* atom) {
    const int id = static_cast<int>(atom->get_id());
    const FMAIN_LOCATION_CONSTRAINT constraint = design->get_atom_location_constraint(atom->get_id());
    // Source 8 is not consulted here, so an atom can print as constrained while
    // tavro_mac_locked_box returns an empty box for it.
    if (!constraint.has_locked_constraint(FMAIN_CONSTRAINT_SOURCE(TAVRO_MAC_LOCATION_SOURCE))) {
        tavro_debug("\tAtom %d was not constrained!", id);
        return;
    }
    const FMAIN_LOCKED_CONSTRAINT& locked = constraint.get_locked_constraint(FMAIN_CONSTRAINT_SOURCE(TAVRO_MAC_LOCATION_SOURCE));
    if (locked.is_specified_exactly())
        tavro_debug("\tAtom %d was constrained to (%d, %d)", id, locked.get_xmin(), locked.get_ymin());
    else
        tavro_debug("\tAtom %d was constrained to region (%d, %d) to (%d, %d)", id, locked.get_xmin(), locked.get_ymin(), locked.get_xmax(),
                    locked.get_ymax());
}

void tavro_write_location_constraint(std::ostream& out, const TAVRO_BOX& box) {
    if (tavro_box_is_empty(box))
        out << "unconstrained";
    else
        out << "(" << box.m_min_point.x << ", " << box.m_min_point.y << ")" << " -> " << "(" << box.m_max_point.x << ", " << box.m_max_point.y << ")";
}

void tavro_write_placed_mac(std::ostream& out, const CDB_ATOM_NODE* atom, int x, int y, int slot) {
    out << "\t{\n"
        << "\t\t\"id\" : " << atom->get_id() << ",\n"
        << "\t\t\"name\" : \"" << atom->get_string_hpath() << "\",\n"
        << "\t\t\"loc\" : [" << x << ", " << y << ", " << slot << "]\n"
        << "\t}\n";
}

bool tavro_mac_merge_option_is(const CMP_FACADE* facade, int value) {
    if (!acf_variable_includes_family(MAC_MERGE_OPTION, facade->get_device_family())) return false;
    const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>::get_single_option(facade->get_option_interface(), MAC_MERGE_OPTION, true);
    return option && option->get_enum_value() == value;
}

bool tavro_mac_merge_for_density(const CMP_FACADE* facade) {
    // The INI can turn merging for density on but cannot turn off what the project setting asks
    // for.
    return tavro_mac_merge_option_is(facade, MAC_MERGE_FOR_DENSITY) || cfg_is_on("tavro_mac_merge_for_density", false);
}
