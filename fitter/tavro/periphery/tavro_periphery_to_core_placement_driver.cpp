/*
 * Places the registers at the core end of periphery transfers, first periphery to core, then core
 * to periphery. p2c_c2p_register_placement gathers destination groups with one constraint matrix
 * each, builds the cache for the device family and passes each non-empty direction to
 * place_direction. There each group is solved, placed, routed if the options and the result allow
 * it, and added to one summary message. Groups run in order because each leaves its mark on shared
 * state: placed registers, occupied routing and blacklisted fixed locations. Both directions write
 * through a single routing modifier, and an error in the first keeps the second from running.
 */
#include "periphery/tavro_periphery_to_core_placement.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_format.h"
#include "frame/tavro_messages.h"
#include "frame/tavro_workaround_notes.h"
#include "periphery/tavro_periphery_to_core_placement_options.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "tavro_internal_error.h"

#include <map>

namespace {

// What one group came to: status 1 placed only, 2 placed and routed.
struct P2C_GROUP_RESULT {
    int status;
    // The number of destinations in the group, whether or not they were served; placed is what the
    // placing method returned for it.
    int count;
    int placed;
};

std::string p2c_time_text(const BIG_TIME& time) { return time.to_string(BIG_TIME::UNIT_PS); }

double p2c_seconds(const BIG_TIME& time) { return tsm_delay_to_seconds(time.convert_to_tsm_delay()); }

}  // namespace

std::string get_constraint_range_text(const TAVRO_P2C_MATRIX& matrix) {
    if (matrix.is_wire_based()) {
        // A minimum of 0 or below drops the lower bound from the text: 0 to 3 wires prints only
        // the 3, 1 to 3 prints both.
        if (matrix.m_min_wire > 0) return tavro_format(P2C_TEXT::RANGE_BETWEEN_WIRES, matrix.m_min_wire, matrix.m_max_wire);
        return tavro_format(P2C_TEXT::RANGE_WITHIN_WIRES, matrix.m_max_wire);
    }
    // For delays only the unset sentinel drops the lower bound; any other minimum is printed,
    // whatever its sign.
    if (matrix.m_min_delay == P2C_UNSET_MIN_DELAY) return tavro_format(P2C_TEXT::RANGE_WITHIN_DELAY, p2c_time_text(matrix.m_max_delay));
    return tavro_format(P2C_TEXT::RANGE_BETWEEN_DELAYS, p2c_time_text(matrix.m_min_delay), p2c_time_text(matrix.m_max_delay));
}

// One direction's input. The vectors run in parallel, matrices[g] constraining groups[g], and are
// held by reference, so they must outlive the call.
struct TAVRO_PERIPHERY_TO_CORE_PLACEMENT::DIRECTION {
    bool p2c;
    const std::vector<std::vector<int>>& groups;
    const std::vector<TAVRO_P2C_MATRIX>& matrices;
};

// Returns false only for a matrix with contradictory bounds. Groups handled before that one stay
// placed and routed, and the finish message is not posted.
bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::place_direction(const DIRECTION& direction, CDB_RE_ROUTING_MODIFIER& modifier) {
    const bool p2c = direction.p2c;
    const std::string routing_word = m_publish_routing ? P2C_TEXT::ROUTING_WORD : "";
    msg_post_and_delete(p2c ? ITAVRO_TAVRO_P2C_START_INFO(routing_word) : ITAVRO_TAVRO_C2P_START_INFO(routing_word), nullptr);
    const int64_t start = gen_get_current_time_seconds();
    std::map<int, P2C_GROUP_RESULT> results;
    for (size_t g = 0; g < direction.groups.size(); ++g) {
        const int i = static_cast<int>(g);
        const std::vector<int>& destinations = direction.groups[g];
        const TAVRO_P2C_MATRIX& matrix = direction.matrices[g];
        const int count = static_cast<int>(destinations.size());
        if (!p2c && m_verbose) tavro_debug(P2C_TEXT::C2P_GROUP, i, destinations.size());
        // Both pairs of bounds are checked for every matrix, wire based or not. Equal bounds pass,
        // so exactly 3 wires (3 to 3) is a valid request.
        if (matrix.m_max_wire < matrix.m_min_wire) {
            msg_post_and_delete(ETAVRO_TAVRO_P2C_WRONG_MAX_WIRE_VALUE(matrix.m_max_wire, matrix.m_min_wire), nullptr);
            return false;
        }
        if (matrix.m_max_delay < matrix.m_min_delay) {
            msg_post_and_delete(ETAVRO_TAVRO_P2C_WRONG_MAX_DELAY_VALUE(p2c_time_text(matrix.m_max_delay), p2c_time_text(matrix.m_min_delay)),
                                nullptr);
            return false;
        }
        const bool wire_based = matrix.is_wire_based();
        // With publishing on, a delay-based group may be routed. A wire-based one also needs the
        // wire-based switch or, for p2c only, its own matrix's routing lock.
        const bool publish = m_publish_routing && (m_publish_routing_for_wire_based || !wire_based || (p2c && matrix.m_lock_routing));
        if (m_verbose)
            tavro_debug(p2c ? P2C_TEXT::P2C_MATRIX : P2C_TEXT::C2P_MATRIX, p2c_seconds(matrix.m_max_delay), p2c_seconds(matrix.m_min_delay));
        TAVRO_P2C_FOREST solution = solve_group(p2c, destinations, matrix, tavro_p2c_options().effort_level);
        // The solver may serve fewer destinations than it was given; the gap between served and
        // count decides the warning and whether routing is allowed.
        const int served = p2c_tree_count(solution);
        // The insert serves as a lookup, and its null is what a port without a register would
        // yield. front() needs a non-empty group, which TAVRO_P2C_GROUPS ensures by opening each
        // group with a destination.
        const CDB_ATOM_NODE* example = m_port_to_core_ff.insert(destinations.front(), nullptr).first->value;
        // Slack estimation and permitted partial placement both silence this. With 7 of 10
        // destinations served, the warning counts 3 of 10.
        if (!m_perform_slack_estimation && m_disallow_partial_placement && served < count) {
            std::unique_ptr<MSG_POST> warning(p2c ? WTAVRO_TAVRO_P2C_UNSUCCESSFUL(count - served, count, get_constraint_range_text(matrix), count)
                                                  : WTAVRO_TAVRO_C2P_UNSUCCESSFUL(count - served, count, get_constraint_range_text(matrix), count));
            if (!example) tavro_internal_error(P2C_TEXT::NO_EXAMPLE_ATOM, P2C_TEXT::SOURCE, __LINE__);
            warning->add_msg(ITAVRO_TAVRO_P2C_UNSUCCESSFUL_EXAMPLE_NODE(example->get_string_hpath()));
            warning->post();
        }
        // Suppose 7 of 10 are served and publishing is on. If partial placement is disallowed, the
        // group is placed but not routed, status 1; if it is allowed, the routes found are
        // published, status 2.
        const bool place_only = served != count && m_disallow_partial_placement;
        const bool routed = !place_only && publish;
        if (m_verbose) {
            if (place_only) {
                tavro_debug(P2C_TEXT::ONLY_PLACE, i);
            } else {
                tavro_debug(p2c ? P2C_TEXT::P2C_PLACE_AND_ROUTE : P2C_TEXT::C2P_PLACE_AND_ROUTE, i);
            }
        }
        std::vector<CDB_ATOM_NODE*> unplaced;
        const int placed = p2c ? place_p2c_core_registers(solution, routed) : place_c2p_core_registers(solution, unplaced, routed);
        // The key is the group index, so the summary below runs in group order and can find each
        // group's matrix again.
        results[i] = {routed ? 2 : 1, count, placed};
        if (routed) publish_routing(solution, modifier, true);
        // A register left unplaced keeps the location its constraint fixes: the later groups'
        // registers leave it alone, as they do the other fixed locations.
        for (const int destination : destinations)
            if (CDB_ATOM_NODE* reg = m_port_to_core_ff.insert(destination, nullptr).first->value; reg && reg->get_location_element() == 0)
                blacklist_fixed_location(reg);
    }
    if (p2c && m_verbose) tavro_debug(P2C_TEXT::RESULT_SIZE, results.size());

    const int64_t elapsed = gen_get_current_time_seconds() - start;
    const std::string elapsed_text = gen_format_elapsed_time(!p2c && elapsed < 0 ? 0 : elapsed);
    std::unique_ptr<MSG_POST> finish(p2c ? ITAVRO_TAVRO_P2C_FINISH_INFO(routing_word, elapsed_text)
                                         : ITAVRO_TAVRO_C2P_FINISH_INFO(routing_word, elapsed_text));
    // Slack estimation reports totals over the groups instead of one line per group. A routed
    // group with 9 of 10 placed and a place-only group with 5 of 8 give 5 of 18 placed only and 9
    // of 18 placed and routed: both lines share the total of all groups.
    if (m_perform_slack_estimation) {
        int place_only = 0;
        int place_and_route = 0;
        int total = 0;
        for (const auto& [i, result] : results) {
            if (result.status == 1) place_only += result.placed;
            if (result.status == 2) place_and_route += result.placed;
            total += result.count;
        }
        if (place_only > 0) finish->add_msg(ITAVRO_TAVRO_P2C_TOTAL_RESULT_PLACE_ONLY_INFO(place_only, total));
        if (place_and_route > 0) finish->add_msg(ITAVRO_TAVRO_P2C_TOTAL_RESULT_PLACE_ROUTE_INFO(place_and_route, total));
        if (place_only == 0 && place_and_route == 0) finish->add_msg(ITAVRO_TAVRO_P2C_TOTAL_NO_OPTIMIZATION_INFO());
    } else {
        for (const auto& [i, result] : results)
            finish->add_msg(ITAVRO_TAVRO_P2C_RESULT_INFO(result.status == 2 ? P2C_TEXT::ROUTED_WORD : "", result.placed,
                                                         tavro_format(P2C_TEXT::OF_COUNT, result.count),
                                                         get_constraint_range_text(direction.matrices[static_cast<size_t>(i)])));
    }
    finish->post();
    return true;
}

// Returns false when discovery fails or either direction has contradictory bounds; having no
// groups at all is a success.
bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::p2c_c2p_register_placement() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, P2C_TEXT::BIN_DRIVER, 0x7fffffff, P2C_TEXT::BIN_CATEGORY);
    std::vector<std::vector<int>> p2c_groups;
    std::vector<std::vector<int>> c2p_groups;
    std::vector<TAVRO_P2C_MATRIX> p2c_matrices;
    std::vector<TAVRO_P2C_MATRIX> c2p_matrices;
    if (m_perform_slack_estimation) perform_slack_estimation();
    if (!find_p2c_c2p_destinations(p2c_groups, c2p_groups, p2c_matrices, c2p_matrices)) return false;
    if (m_verbose) {
        tavro_debug(P2C_TEXT::P2C_GROUP_COUNT, p2c_groups.size());
        tavro_debug(P2C_TEXT::C2P_GROUP_COUNT, c2p_groups.size());
    }
    // place_direction indexes both vectors with the same g, so a size mismatch would pair groups
    // with the wrong matrices or read past the end.
    if (p2c_groups.size() != p2c_matrices.size()) tavro_internal_error(P2C_TEXT::P2C_GROUP_VECTOR_SIZES, P2C_TEXT::SOURCE, __LINE__);
    if (c2p_groups.size() != c2p_matrices.size()) tavro_internal_error(P2C_TEXT::C2P_GROUP_VECTOR_SIZES, P2C_TEXT::SOURCE, __LINE__);
    // The cache is built once, ahead of both directions, and skipped when there is nothing to
    // solve. Family 52 gets switch delays, every other family wire weights.
    if (!p2c_groups.empty() || !c2p_groups.empty()) {
        if (m_env->get_base_family_code() == 52) {
            build_switch_delay_cache();
        } else {
            build_usable_wire_weight_cache();
        }
    }
    CDB_RE_ROUTING_MODIFIER modifier(m_chip_db_entry->get_routing(), P2C_TEXT::MODIFIER_NAME);
    if (!p2c_groups.empty() && !place_direction({true, p2c_groups, p2c_matrices}, modifier)) return false;
    if (!c2p_groups.empty() && !place_direction({false, c2p_groups, c2p_matrices}, modifier)) return false;
    // Reached only when no direction failed, so an aborted run leaves the option as it was.
    if (m_a2c_mapping_changed) {
        tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::P2C_A2C_MAPPING>(P2C_TEXT::A2C_WORKAROUND_AUTHOR, P2C_TEXT::A2C_WORKAROUND_CASE,
                                                                          P2C_TEXT::A2C_WORKAROUND);
        cfg_set_on(P2C_TEXT::OPTION_A2C_MIXED);
    }
    if (cfg_is_on(P2C_TEXT::OPTION_SHOW_REPORT, true)) report_p2c_c2p_actions();
    return true;
}
