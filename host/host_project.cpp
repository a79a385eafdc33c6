/*
 * Builds what the stages work on: a design, a current device whose die has room for it, and a
 * placement database over both. The work runs as a chain of checks in which each step uses the one
 * before: the family gives a part, the loaded netlist gives the die size, the die gives the
 * device, and the device gives the clock-capable pads. The device and the placement database are
 * global to the process, while the design is owned by HOST_PROJECT. Blocks with assigned sites can
 * be placed only after the project has been opened, because they go into that database.
 */
#include "host_project.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_msg_echo.h"
#include "db/db_a2c.h"
#include "db/db_acf.h"
#include "db/db_hdb_namespace.h"
#include "db/db_place_db.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fmain/fitter_clock_pins.h"
#include "fitter/fmain/fitter_die_size.h"
#include "fitter/route/fitter_route_device.h"
#include "project/project_atom_configuration.h"

#include <fmt/format.h>

#include <set>
#include <stdexcept>

namespace {

// The design's pins need pads on the die's edge: more than the die grown for it has are more than
// the largest die has.
std::string too_many_pins(const PROJECT_DESIGN& design, DIE_SIZE die) {
    // Exactly as many pins as pads still fits: with 600 pads, 600 pins pass and 601 are refused.
    const int64_t pins = design_site_demand(*design.netlist).pads;
    if (pins <= die_pad_count(die)) return {};
    return fmt::format("design '{}' has {} pins; the largest die of family {} has {}", msg_echo(design.name), pins, design.base_family,
                       die_pad_count(die));
}

// A pin by its port's name (the pad's own without one).
std::string pin_name(const CDB_ATOM_NODE* pad) {
    const CDB_ATOM_ITERM* input = pad->get_input_term_by_type(DB_PORT_PAD_IN);
    // The search crosses hierarchy levels, so a pad inside a sub-block is still named after the
    // port that drives it. Without an input terminal, or with a source that is not a port, the
    // pad's own path is used.
    const CDB_ATOM_OTERM* source = input ? input->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    return source && source->get_my_node()->is_port() ? source->get_my_node()->get_string_hpath() : pad->get_string_hpath();
}

// The design's clock pins need clock-capable pads of the current device.
std::string clock_pin_problem(const PROJECT_DESIGN& design) {
    const std::vector<CDB_ATOM_NODE*> clock_pins = clock_pin_pads(*design.netlist);
    // Reads the current device, so this check gives a meaningful answer only after the device for
    // this design has been set.
    const size_t capable = clock_capable_pads(*ROUTE_DEVICE::of_current_device()).size();
    // The pin named is the first one beyond the supply: with 5 clock pins and 4 capable pads it is
    // clock_pins[4], the fifth. The comparison also keeps that index in range.
    if (clock_pins.size() > capable)
        return fmt::format("design '{}': clock pin {} cannot reach a clock-capable pin; the device has {} for {} clock pins",
                           msg_echo(design.name), pin_name(clock_pins[capable]), capable, clock_pins.size());
    return {};
}

}  // namespace

std::string host_open_project(const std::string& design, int base_family, HOST_PROJECT& project) {
    if (!project_is_supported_family(base_family))
        return fmt::format("no designs for family {} (the families are {})", base_family, project_supported_families_text());
    const DEV_PART_ENUM part = dev_default_part_of_family(static_cast<DEV_FAMILY_ENUM>(base_family));
    if (part == DEV_PART_INVALID) return fmt::format("family {} has no device", base_family);
    PROJECT_LOAD_RESULT loaded = load_project_design(design, base_family);
    if (!loaded.design) return loaded.error;
    // The part's die, grown when the design needs more room than it has.
    const DEV_DEVICE_INFO* device = dev_device_info(dev_part_info(part)->device);
    // The part's own width and height are the starting size, and the pin check below uses the size
    // returned here, not the part's.
    const DIE_SIZE die = die_size_for_design(*loaded.design->netlist, {device->width, device->height});
    if (std::string problem = too_many_pins(*loaded.design, die); !problem.empty()) return problem;
    // The device model's records hold dies up to a size; a design needing a larger one is refused.
    try {
        // From here on the device is current for the whole process, and it stays so even when the
        // clock pin check below refuses the design.
        DMGR_UTILITY::set_current_device(ddb_create_device(part, die.width, die.height));
    } catch (const std::length_error& limit) {
        return fmt::format("design '{}' needs a die of {} x {} tiles, larger than the device model describes ({})",
                           msg_echo(loaded.design->name), die.width, die.height, limit.what());
    }
    if (std::string problem = clock_pin_problem(*loaded.design); !problem.empty()) return problem;
    // Handed over only after the last check that can refuse the design, so every error return
    // leaves the caller's project as it was. loaded.design is null after this line.
    project.design = std::move(loaded.design);
    project_apply_atom_configuration(*project.design, *cga_current_interface());
    if (!project.design->metadata.empty())
        if (A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance()) project_apply_atom_metadata(*project.design, *a2c);
    const DYGR_DIE_INFO* die_info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    // The database gets a plain pointer to the netlist; project.design remains the owner.
    PLACE_DB::init(die_info->get_place_info(), die_info->get_route_info(), project.design->netlist.get());
    return {};
}

std::string host_place_periphery_blocks(const HOST_PROJECT& project, const HDB_NAMESPACE& names) {
    const DYGR_PLACE_INFO* place_info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
    // Sites already used in this call, so that a second block assigned to the same site is
    // refused.
    std::set<DEV_GID> taken;
    for (CDB_ATOM_NODE* atom : project.design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!atom->is_periphery_block()) continue;
        const std::optional<ACF_LOCATION_VALUE> assigned = hdb_assigned_location(names, atom->get_string_hpath());
        if (!assigned) continue;
        const ACF_LOCATION_VALUE& site = *assigned;
        const DEV_GID gid = place_info->get_location_gid(site.x, site.y, site.sub_location);
        const DYGR_PLACE_BLOCK* block = place_info->get_place_block(gid);
        // Any periphery block that is not a UIB is matched against ESRAM sites.
        const DEV_ELEMENT_ENUM kind = atom->get_atom_type() == CDB_ATOM_TYPE_UIB ? DEV_ELEMENT_UIB : DEV_ELEMENT_ESRAM;
        // The tests run from left to right: the site must exist and be of the right kind before it
        // is marked as taken, and place_atom is tried last. The first block that fails ends the
        // loop, and those placed before it keep their sites.
        if (!block || block->get_element_enum() != kind || !taken.insert(gid).second ||
            !PLACE_DB::get()->place_atom(atom, static_cast<int>(gid), kind, true))
            return fmt::format("design '{}': {} cannot be placed at ({}, {}, {})", project.design->name,
                               atom->get_string_hpath(), site.x, site.y, site.sub_location);
    }
    return {};
}

std::string host_project_summary(const HOST_PROJECT& project) {
    const PROJECT_DESIGN_COUNTS counts = project_count_atoms_and_nets(*project.design->netlist);
    return fmt::format("Design: {}, family {}: {} atoms, {} nets", project.design->name,
                       project.design->base_family, counts.atoms, counts.nets);
}
