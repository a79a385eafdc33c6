// Slack windows: the transfers of one direction in bands of their setup slack; each band's
// window [largest hold shortfall, smallest setup slack] moved inwards by the guardbands.
#include "periphery/tavro_periphery_to_core_placement.h"

#include "frame/tavro_debug.h"
#include "periphery/tavro_periphery_to_core_placement_options.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

// Bundles what differs between the two directions so that compute_slack_windows() can serve both.
// It holds references to the maps and is filled by position, so the order of the fields must match
// the initialisers in the two callers.
struct TAVRO_PERIPHERY_TO_CORE_PLACEMENT::WINDOW_DIRECTION {
    const TAVRO_P2C_SLACK_MAP& setup_slacks;
    const TAVRO_P2C_SLACK_MAP& hold_shortfalls;
    TAVRO_P2C_WINDOW_MAP& windows;
    int absolute_guardband_min;
    int absolute_guardband_max;
    const char* before_grouping;
    const char* after_grouping;
};

namespace {

constexpr int SMALL_GRANULARITY_LIMIT = 2000;

// Moves the lower end up and the upper end down, first by a share of the value and then by a fixed
// amount, cutting fractions off. With relative guardbands of 0.25 and absolute ones of 50, a
// shortfall of 400 and a slack of 1000 give 1.25 * 400 + 50 = 550 and 0.75 * 1000 - 50 = 700.
SLACK_WINDOW guardbanded(int hold_shortfall, int setup_slack, int absolute_min, int absolute_max) {
    const TAVRO_P2C_OPTIONS& options = tavro_p2c_options();
    return {static_cast<int>((options.windows_relative_guardband_min + 1.0f) * static_cast<float>(hold_shortfall) +
                             static_cast<float>(absolute_min)),
            static_cast<int>((1.0f - options.windows_relative_guardband_max) * static_cast<float>(setup_slack) -
                             static_cast<float>(absolute_max))};
}

}  // namespace

// The max delay map supplies the setup slacks here and the min delay map the hold shortfalls. The
// C2P variant pairs its maps in the same way.
void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::compute_p2c_slack_windows() {
    const TAVRO_P2C_OPTIONS& options = tavro_p2c_options();
    compute_slack_windows({m_nodes_p2c_max_delay_map, m_nodes_repuired_p2c_min_delay_map, m_p2c_slack_window_map,
                           options.p2c_window_absolute_guardband_min, options.p2c_window_absolute_guardband_max,
                           P2C_TEXT::P2C_BEFORE_GROUPING, P2C_TEXT::P2C_AFTER_GROUPING});
}

void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::compute_c2p_slack_windows() {
    const TAVRO_P2C_OPTIONS& options = tavro_p2c_options();
    compute_slack_windows({m_nodes_c2p_max_delay_map, m_nodes_repuired_c2p_min_delay_map, m_c2p_slack_window_map,
                           options.c2p_window_absolute_guardband_min, options.c2p_window_absolute_guardband_max,
                           P2C_TEXT::C2P_BEFORE_GROUPING, P2C_TEXT::C2P_AFTER_GROUPING});
}

// Works in three passes: find the slack range, reduce each band to its strictest window, then
// write that window to every key of the band. With no setup slacks it returns at once and leaves
// the window map as it was.
void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::compute_slack_windows(const WINDOW_DIRECTION& direction) {
    if (direction.setup_slacks.empty()) return;
    // A key without a hold entry (its P2C hold slack was dropped after its C2P setup slack was
    // recorded) has no known shortfall: it gets no window rather than a made-up one.
    const auto shortfall_of = [&](const TAVRO_P2C_KEY& key) -> const int* {
        const auto found = direction.hold_shortfalls.find(key);
        return found == direction.hold_shortfalls.end() ? nullptr : &found->value;
    };
    if (m_verbose) tavro_debug_text(direction.before_grouping);
    // The range covers keys without a hold entry too, so they influence the band limits although
    // they get no window.
    int low = direction.setup_slacks.begin()->value;
    int high = low;
    for (const auto& [key, slack] : direction.setup_slacks) {
        low = std::min(low, slack);
        high = std::max(high, slack);
        const int* shortfall = shortfall_of(key);
        if (m_verbose && shortfall) tavro_debug(P2C_TEXT::WINDOW_TRANSFER, *shortfall, slack, (*shortfall + slack) / 2);
    }
    const TAVRO_P2C_OPTIONS& options = tavro_p2c_options();
    // The smallest slack alone decides which granularity applies to the whole direction.
    int granularity = low <= SMALL_GRANULARITY_LIMIT ? options.grouping_granularity_small : options.grouping_granularity_large;
    // The subtraction is done in long long because the distance between two int slacks can exceed
    // int.
    const int bands = static_cast<int>((static_cast<long long>(high) - low) / granularity);
    // Widens the bands to spread the remainder. For slacks 1000 to 2000 and granularity 300 there
    // are 3 bands, widened to 1000 / 3 = 333; slack 1998 falls in band 2, while 1999 and 2000 fall
    // in band 3. With a range below one granularity the value stays as it is, which avoids a
    // division by zero and puts everything in band 0.
    if (bands != 0) granularity = static_cast<int>((static_cast<long long>(high) - low) / bands);
    const auto band_of = [&](int slack) { return static_cast<int>((static_cast<long long>(slack) - low) / granularity); };
    if (m_verbose) tavro_debug(P2C_TEXT::WINDOW_RANGE, low, high, bands, granularity);

    std::map<int, std::vector<std::pair<int, int>>> slack_window_group;  // band index ascending
    for (const auto& [key, slack] : direction.setup_slacks)
        if (const int* shortfall = shortfall_of(key)) slack_window_group[band_of(slack)].emplace_back(*shortfall, slack);

    if (m_verbose) tavro_debug_text(P2C_TEXT::WINDOW_GRID);
    std::unordered_map<int, SLACK_WINDOW> band_windows;
    for (const auto& [band, members] : slack_window_group) {
        if (m_verbose) tavro_debug(P2C_TEXT::WINDOW_BAND, band);
        int window_min = members.front().first;
        int window_max = members.front().second;
        for (const auto& [shortfall, slack] : members) {
            if (m_verbose) tavro_debug(P2C_TEXT::WINDOW_MEMBER, shortfall, slack);
            // The largest shortfall and the smallest slack may come from different members, so the
            // result is the range that suits all of them.
            window_min = std::max(window_min, shortfall);
            window_max = std::min(window_max, slack);
        }
        const SLACK_WINDOW window =
            guardbanded(window_min, window_max, direction.absolute_guardband_min, direction.absolute_guardband_max);
        if (m_verbose) {
            tavro_debug(P2C_TEXT::WINDOW_BEFORE_GUARDBAND, window_min, window_max);
            tavro_debug(P2C_TEXT::WINDOW_AFTER_GUARDBAND, window.first, window.second);
        }
        band_windows[band] = window;
    }

    for (const auto& [key, slack] : direction.setup_slacks) {
        if (!shortfall_of(key)) continue;
        const auto band = band_windows.find(band_of(slack));
        // Each key with a shortfall was put in a band by the same band_of() above, so a missing
        // band means the two passes disagree.
        if (band == band_windows.end()) tavro_internal_error(P2C_TEXT::MISSING_BAND, P2C_TEXT::SOURCE, __LINE__);
        direction.windows.insert(key, SLACK_WINDOW{}).first->value = band->second;
    }
    if (!m_verbose) return;
    tavro_debug_text(direction.after_grouping);
    for (const auto& [key, window] : direction.windows)
        tavro_debug(P2C_TEXT::WINDOW_ENTRY, key.first, key.second, window.first, window.second);
}
