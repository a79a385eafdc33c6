#include "periphery/tavro_periphery_to_core_placement.h"

#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_fitcc_c2p_routing_problem.h"
#include "frame/tavro_debug.h"
#include "kgl_forest_sort.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int P2C_INVALID_TSM_DELAY = -2147483647;
// The wire limits of a UIB/ESRAM solve: at most one counted wire, three for the tough set.
constexpr int UIB_MAX_WIRES = 1;
constexpr int UIB_TOUGH_MAX_WIRES = 3;

// The destinations of `all` that are not in `removed`, ascending.
std::vector<int> p2c_set_difference(std::vector<int> all, std::vector<int> removed) {
    std::sort(all.begin(), all.end());
    std::sort(removed.begin(), removed.end());
    std::vector<int> rest;
    std::set_difference(all.begin(), all.end(), removed.begin(), removed.end(), std::back_inserter(rest));
    return rest;
}

// The first answer of a group and the routing occupied with it.
struct FIRST_ANSWER {
    TAVRO_P2C_FOREST solution;
    KTL_HASH_SET_LITE<int> occupied;
};

// Merges `from` into `into`, both sorted first.
void p2c_merge_into(TAVRO_P2C_FOREST& into, TAVRO_P2C_FOREST& from) {
    KGL::sort_children(from, from.first_root, -1, true);
    KGL::sort_children(into, into.first_root, -1, true);
    KGL::merge(into, -1, from, -1);
}

}  // namespace

int p2c_tree_count(const TAVRO_P2C_FOREST& forest) {
    int trees = 0;
    for (int32_t root = forest.first_root; root != -1; root = forest.nodes[size_t(root)].next_sibling) ++trees;
    return trees;
}

float tsm_delay_to_seconds(int delay) {
    return delay == P2C_INVALID_TSM_DELAY ? -3.0e38f : static_cast<float>(delay) * 1e-12f;
}

TAVRO_P2C_FOREST TAVRO_PERIPHERY_TO_CORE_PLACEMENT::solve_group(bool p2c, const std::vector<int>& destinations,
                                                              const TAVRO_P2C_MATRIX& matrix, int effort_level) {
    const bool wire_based = matrix.is_wire_based();
    const float min_delay = tsm_delay_to_seconds(matrix.m_min_delay.convert_to_tsm_delay());
    const float max_delay = tsm_delay_to_seconds(matrix.m_max_delay.convert_to_tsm_delay());
    const auto solve = [&](const std::vector<int>& dests, bool tough, std::vector<int>& leftovers) {
        leftovers.clear();
        return fitcc_solve_c2p_routing_problem(m_env, m_device, m_port_to_core_ff, m_default_timing_model.get(),
                                               m_delay_scaling_factor, dests, matrix.m_min_wire, matrix.m_max_wire, min_delay,
                                               max_delay, matrix.m_location, matrix.region_constraint, p2c, wire_based, tough,
                                               m_occupied_route_nodes, m_blocked_locations, m_switch_delay_cache,
                                               m_usable_wire_weights, leftovers);
    };

    // What the group's chains may not take before its first solve: the chains of an answer that
    // is dropped give their routing back, as do those of a working answer a later pass replaces.
    const KTL_HASH_SET_LITE<int> occupied_before(m_occupied_route_nodes);
    std::vector<int> leftovers;
    TAVRO_P2C_FOREST solution = solve(destinations, false, leftovers);
    if (!p2c && tavro_debug_enabled(MSG_D_LEVEL_2)) {
        tavro_debug_text(P2C_TEXT::LEFTOVERS_ARE);
        for (const int leftover : leftovers) {
            const CDB_ATOM_NODE* reg = m_port_to_core_ff.insert(leftover, nullptr).first->value;
            tavro_debug(P2C_TEXT::LEFTOVER, reg ? reg->get_string_hpath() : std::string());
        }
    }
    if (leftovers.empty()) return solution;
    if (!p2c) {
        solution.clear();
        m_occupied_route_nodes = KTL_HASH_SET_LITE<int>(occupied_before);
    }

    // Each pass re-solves every destination, so the first answer goes before the first pass that
    // runs. A P2C group keeps it when no pass runs, and takes it back when the passes serve fewer
    // destinations than it did.
    std::optional<FIRST_ANSWER> first;
    KTL_HASH_SET_LITE<int> kept(occupied_before);  // occupied by the answers kept so far
    std::vector<int> working = p2c_set_difference(destinations, leftovers);
    size_t n = destinations.size();
    bool no_progress = false;
    size_t previous = size_t(-1);
    TAVRO_P2C_FOREST last_working;
    for (int pass = 0; pass < effort_level; ++pass) {
        if (leftovers.empty() || n < 2 || leftovers.size() == n || (no_progress && leftovers.size() == previous)) break;
        if (p2c && !first) {
            first.emplace(FIRST_ANSWER{std::move(solution), std::move(m_occupied_route_nodes)});
            solution.clear();
        }
        m_occupied_route_nodes = KTL_HASH_SET_LITE<int>(kept);
        if (m_verbose) tavro_debug(P2C_TEXT::LEVEL, pass, leftovers.size());
        const size_t started_with = leftovers.size();
        std::vector<int> tough_leftovers;
        TAVRO_P2C_FOREST tough = solve(leftovers, true, tough_leftovers);
        if (!tough_leftovers.empty()) {
            if (m_verbose) tavro_debug(P2C_TEXT::TOUGH_LEFTOVERS, tough_leftovers.size());
            working.insert(working.end(), tough_leftovers.begin(), tough_leftovers.end());
        }
        no_progress = tough_leftovers.size() == leftovers.size();
        kept = KTL_HASH_SET_LITE<int>(m_occupied_route_nodes);
        last_working = solve(working, pass == effort_level - 1, leftovers);
        p2c_merge_into(solution, tough);
        n = working.size();
        previous = started_with;
        working = p2c_set_difference(working, leftovers);
    }
    p2c_merge_into(solution, last_working);
    if (first && p2c_tree_count(solution) < p2c_tree_count(first->solution)) {
        m_occupied_route_nodes = std::move(first->occupied);
        return std::move(first->solution);
    }
    return solution;
}

TAVRO_P2C_FOREST TAVRO_PERIPHERY_TO_CORE_PLACEMENT::solve_uib_esram_domain(const std::vector<int>& destinations) {
    const auto solve = [&](const std::vector<int>& dests, int max_wire, std::vector<int>& leftovers) {
        leftovers.clear();
        const auto anywhere = std::make_shared<FMAIN_LOCKED_CONSTRAINT>(FMAIN_ANY_COORDINATE, FMAIN_ANY_COORDINATE,
                                                                        FMAIN_ANY_COORDINATE, FMAIN_ANY_COORDINATE);
        return fitcc_solve_c2p_routing_problem(m_env, m_device, m_port_to_core_ff, m_default_timing_model.get(),
                                               m_delay_scaling_factor, dests, 0, max_wire, -1.0f, -1.0f, {-1, -1, -1}, anywhere,
                                               false, true, false, m_occupied_route_nodes, m_blocked_locations,
                                               m_switch_delay_cache, m_usable_wire_weights, leftovers);
    };
    const KTL_HASH_SET_LITE<int> occupied_before = m_occupied_route_nodes;
    std::vector<int> tough;
    TAVRO_P2C_FOREST solution = solve(destinations, UIB_MAX_WIRES, tough);
    if (tough.empty()) return solution;
    if (m_verbose) tavro_debug(P2C_TEXT::UIB_LEFTOVERS, tough.size());
    // The first answer is dropped, so the routing it took is free again for the re-solve.
    m_occupied_route_nodes = KTL_HASH_SET_LITE<int>(occupied_before);
    std::vector<int> leftovers;
    solution = solve(p2c_set_difference(destinations, tough), UIB_MAX_WIRES, leftovers);
    if (!leftovers.empty()) tavro_internal_error(P2C_TEXT::UIB_TOUGH_LEFTOVERS, P2C_TEXT::SOURCE, __LINE__);
    TAVRO_P2C_FOREST tough_solution = solve(tough, UIB_TOUGH_MAX_WIRES, leftovers);
    if (!leftovers.empty()) {
        if (m_verbose)
            for (const int leftover : leftovers) tavro_debug(P2C_TEXT::UIB_LEFTOVER, static_cast<unsigned>(leftover) | 0x80000000u);
        tavro_internal_error(P2C_TEXT::UIB_TOUGH_LEFTOVERS, P2C_TEXT::SOURCE, __LINE__);
    }
    // Sorted, the tough set's trees follow the others as further roots.
    KGL::sort_children(tough_solution, tough_solution.first_root, -1, true);
    KGL::sort_children(solution, solution.first_root, -1, true);
    for (int root = tough_solution.first_root; root != -1; root = tough_solution.nodes[root].next_sibling)
        solution.insert_subtree_copy({-1, -1}, tough_solution, root);
    return solution;
}
