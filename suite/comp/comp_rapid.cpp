/*
 * Answers the recompile queries from one process-wide settings record and holds the one director.
 * The host fills the record through the reference it gets or through parse_recompile_argument, and
 * the static queries read it at each call, so a change shows at once. A reset puts the record back
 * to its defaults and drops the director.
 */
#include "comp/comp_rapid.h"

#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "stand_in/stand_in_journal.h"

#include <memory>
#include <sstream>

namespace {

RAPID_RECOMPILE_SETTINGS s_settings;
// Null until rapid_recompile_create_director runs and again after a reset; a director pointer
// obtained earlier is dangling after the reset.
std::unique_ptr<RAPID_RECOMPILE_DIRECTOR> s_director;

// The journal's answer is ignored here, so the journal sees the query but cannot change its
// result.
bool recorded_flag(const char* operation, bool value) {
    journal_record(operation, value ? "true" : "false");
    return value;
}

// A routing element (location index below -1) of the current device that can hold a register.
bool is_zipi_site_of_current_device(int location_index) {
    // An index of -1 or above skips the device altogether. Each further lookup may give null, and
    // a null at any step ends as false.
    const DEV_DEVICE* device = location_index < -1 ? DMGR_UTILITY::get_current_device() : nullptr;
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    const DYGR_DIE_INFO* dygr = die ? die->get_dygr_die_info() : nullptr;
    return dygr && dygr->get_route_info() && dygr->get_route_info()->is_zipi_site(DEV_GID(location_index));
}

}  // namespace

RAPID_RECOMPILE_SETTINGS& rapid_recompile_settings() { return s_settings; }

void rapid_recompile_reset() {
    // Assigned in place, so references handed out by rapid_recompile_settings() stay valid and
    // show the defaults.
    s_settings = RAPID_RECOMPILE_SETTINGS();
    s_director.reset();
}

RAPID_RECOMPILE_DIRECTOR* rapid_recompile_create_director() {
    if (!s_director) s_director = std::make_unique<RAPID_RECOMPILE_DIRECTOR>();
    return s_director.get();
}

RAPID_RECOMPILE_DIRECTOR* RAPID_RECOMPILE_DIRECTOR::instance() { return s_director.get(); }

bool RAPID_RECOMPILE_OP::did_spar_give_up() { return s_settings.spar_gave_up; }
void RAPID_RECOMPILE_OP::set_spar_give_up_flag(bool gave_up) { s_settings.spar_gave_up = gave_up; }
bool RAPID_RECOMPILE_OP::enable_post_spar_incremental_dat() { return s_settings.post_spar_incremental_dat; }
// Hands out the live list, not a copy: what a caller adds or clears is a change to the settings.
std::vector<unsigned>& RAPID_RECOMPILE_OP::get_spar_modified_atom_ids() { return s_settings.spar_modified_atom_ids; }

unsigned RAPID_RECOMPILE_OP::get_placed_zipi_atom_id(int location_index) {
    const auto it = s_settings.placed_zipi_atoms.find(location_index);
    // ~0u means that no atom is recorded at the location.
    return it == s_settings.placed_zipi_atoms.end() ? ~0u : it->second;
}

bool RAPID_RECOMPILE_OP::can_skip_fitter_stage_for_all_partitions(KHD_SNAPSHOT snapshot) {
    return s_settings.skippable_snapshots.count(snapshot.get_value()) != 0;
}

const std::vector<std::string>& RAPID_RECOMPILE_OP::get_previous_routing_networks() {
    return s_settings.previous_routing_networks;
}

bool RAPID_RECOMPILE_OP::is_recompile_place_fixup_flow() {
    return recorded_flag("RAPID_RECOMPILE_OP::is_recompile_place_fixup_flow", s_settings.place_fixup_flow);
}
bool RAPID_RECOMPILE_OP::is_recompile_place_fixup_bsyn() {
    return recorded_flag("RAPID_RECOMPILE_OP::is_recompile_place_fixup_bsyn", s_settings.place_fixup_bsyn);
}
bool RAPID_RECOMPILE_OP::is_recompile_hold_fixup_flow() {
    return recorded_flag("RAPID_RECOMPILE_OP::is_recompile_hold_fixup_flow", s_settings.hold_fixup_flow);
}

bool RAPID_RECOMPILE_OP::is_routing_resource_containing_zipis(int location_index) {
    // The recorded set is tried first, so the current device is consulted only for an index the
    // set lacks.
    return s_settings.zipi_routing_locations.count(location_index) != 0 || is_zipi_site_of_current_device(location_index);
}

bool RAPID_RECOMPILE_OP::is_user_rapid_recompile_flow() { return s_settings.user_flow; }

// Takes a snapshot name and then options in any order, separated by blanks. An empty text, an
// unknown name or an unknown option gives false.
bool RAPID_RECOMPILE_OP::parse_recompile_argument(const std::string& argument) {
    std::istringstream words(argument);
    std::string snapshot_name;
    if (!(words >> snapshot_name)) return false;
    const int snapshot = KHD_SNAPSHOT::find_value(snapshot_name);
    if (snapshot < 0) return false;
    // Collected in locals and stored only once every word is accepted, so a refused argument
    // leaves the settings as they were. An option that is not given turns its flag off: a name
    // followed by "-hold_fixup" sets the hold flag and clears both place flags.
    bool place_fixup = false, place_fixup_bsyn = false, hold_fixup = false;
    for (std::string option; words >> option;) {
        if (option == "-place_fixup") place_fixup = true;
        else if (option == "-place_fixup_bsyn") place_fixup_bsyn = true;
        else if (option == "-hold_fixup") hold_fixup = true;
        else return false;
    }
    s_settings.base_snapshot = KHD_SNAPSHOT(KHD_SNAPSHOT::ENUM(snapshot));
    s_settings.place_fixup_flow = place_fixup;
    s_settings.place_fixup_bsyn = place_fixup_bsyn;
    s_settings.hold_fixup_flow = hold_fixup;
    return true;
}

void RAPID_RECOMPILE_OP::reset_hint_db() { journal_record("RAPID_RECOMPILE_OP::reset_hint_db"); }

void RAPID_RECOMPILE_OP::reset_rapid_recompile_to_current() {
    journal_record("RAPID_RECOMPILE_OP::reset_rapid_recompile_to_current");
}
