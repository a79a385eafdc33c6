/*
 * Holds the process-wide count of moved registers and the settings of the retiming utility. The
 * setters write their arguments to the call journal before storing them, while finish_slack_map()
 * only records its flags and leaves the settings as they are.
 */
#include "tsm/tsm_rtm.h"

#include "stand_in/stand_in_journal.h"

#include <fmt/format.h>

#include <atomic>

namespace {
// Atomic, so that concurrent additions are not lost.
std::atomic<size_t> s_moved_registers{0};
}  // namespace

size_t rtm_moved_register_count() { return s_moved_registers.load(); }
void rtm_count_moved_registers(size_t moved) { s_moved_registers += moved; }

void RTM_UTILITY::set_post_route_resynthesis_callback(RESYNTHESIS_CALLBACK callback) {
    // Records whether a callback was given, not its address; null removes an earlier one.
    journal_record("RTM_UTILITY::set_post_route_resynthesis_callback", callback ? "function" : "null");
    m_resynthesis = callback;
}

void RTM_UTILITY::set_slack_map_settings(const SLACK_MAP_SETTINGS& settings) {
    journal_record("RTM_UTILITY::set_slack_map_settings",
                   fmt::format("{}, {}, {}, {}, {}", settings.clk_soln_scaling, settings.model_short_paths,
                               settings.model_hold, settings.num_crpr_updates, settings.racad_mode));
    m_slack_map = settings;
}

void RTM_UTILITY::finish_slack_map(bool first, bool second) {
    journal_record("RTM_UTILITY::finish_slack_map", fmt::format("{}, {}", first, second));
}
