/*
 * Walks the routing graph breadth first from one destination until a callback accepts a LAB
 * element. `find_chain` and `count_lab_candidates` both run `search`, whose callback sees the LAB
 * elements that passed the site, wire and delay checks and decides whether the walk goes on.
 * `m_states` is the queue and also holds the parent links a chain is rebuilt from, so a state
 * index means nothing after the next search starts. The visited table outlives the search object
 * and must be all zero between searches, which `reset_visited` ensures from the list of touched
 * elements.
 */
#include "fitter/fitcc/fitter_fitcc_c2p_search.h"

#include "ddb/ddb_dygr_layout.h"
#include "ddb/ddb_fdi_data.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Counted-wire levels a state keeps apart; higher counts share the last level.
constexpr int C2P_WIRE_LEVELS = 64;
// Hops beyond the maximum wire count (12 wires when the maximum is unset).
constexpr int C2P_EXTRA_HOPS = 12;
constexpr int C2P_UNSET_WIRE_HOPS = 12;

// The table only grows, and new entries start at zero. Growing may move its buffer, but the vector
// object stays in place, so the reference a search object holds remains valid.
std::vector<uint64_t>& c2p_visited_storage(uint32_t element_count) {
    static thread_local std::vector<uint64_t> storage;
    if (storage.size() < element_count) storage.resize(element_count, 0);
    return storage;
}

// The first index of the register window a C2P chain may start at; -1 for a family without one.
int c2p_window_first(int base_family) {
    // With -1, `lab_site` gives no site for a C2P element, so the search ends without a chain.
    return base_family == 29 || base_family == 50 || base_family == 52 ? DYGR_LAYOUT::register_output_first(base_family) : -1;
}

}  // namespace

// The problem is held by reference and must outlive the search. A maximum of 3 wires gives a hop
// limit of 3 + 12 = 15, an unset maximum 12 + 12 = 24.
FITCC_C2P_SEARCH::FITCC_C2P_SEARCH(const FITCC_C2P_PROBLEM& problem)
    : m_problem(problem),
      m_hop_limit((problem.max_wire >= 0 ? problem.max_wire : C2P_UNSET_WIRE_HOPS) + C2P_EXTRA_HOPS),
      m_visited(c2p_visited_storage(problem.graph->get_num_elements())) {}

std::vector<uint32_t> FITCC_C2P_SEARCH::find_chain(uint32_t destination, const std::set<std::pair<int, int>>& taken_labs) {
    std::vector<uint32_t> chain;
    search(destination, [&](int32_t state, const FITCC_C2P_LAB_SITE& site) {
        // Returning false refuses this LAB but lets the walk go on to farther ones.
        if (taken_labs.count({site.x, site.y})) return false;
        chain = chain_of(state);
        // The exit test needs the finished chain, because the chain itself may run through the
        // only exit left.
        if (!m_problem.p2c || free_register_exit(site, chain)) return true;
        // Without this, a refused chain would be returned when the walk then ends with no better
        // one.
        chain.clear();
        return false;
    });
    return chain;
}

// Parent links lead from the LAB back to the destination, hence the reversal. Must run inside the
// visit callback for a LAB state, since `search` drops that state once the callback returns false.
std::vector<uint32_t> FITCC_C2P_SEARCH::chain_of(int32_t state) const {
    std::vector<uint32_t> chain;
    for (int32_t s = state; s != -1; s = m_states[size_t(s)].parent) chain.push_back(m_states[size_t(s)].element);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

std::optional<uint32_t> FITCC_C2P_SEARCH::free_register_exit(const FITCC_C2P_LAB_SITE& site, const std::vector<uint32_t>& chain) const {
    const int index = DYGR_LAYOUT::register_output_first(m_problem.base_family) + DYGR_LAYOUT::register_output_position(site.z);
    const int64_t output = m_problem.graph->find_node(DYGR_ROUTE_NODE(DEV_ELEMENT_LAB_RE, site.x, site.y, index));
    // A register whose LAB output is not in the graph has no exit, so a P2C chain to it is
    // refused.
    if (output < 0) return std::nullopt;
    const DYGR_ROUTE_ELEMENT& e = *m_problem.graph->get_dygr_route_element(uint32_t(output));
    for (uint32_t i = 0; i < e.get_fanout_size(); ++i) {
        const uint32_t exit = dygr_node_of_gid(e.get_fanout_incl_purely_redundant_edges(i));
        if (m_problem.occupied->contains(int(exit)) || m_problem.live_wires[exit]) continue;
        if (std::find(chain.begin(), chain.end(), exit) == chain.end()) return exit;
    }
    return std::nullopt;
}

// The callback never accepts, so the walk runs until the limits or the state budget end it. The
// set counts a LAB once even when several of its elements are reached. Taken LABs and register
// exits are not looked at, so `find_chain` may still refuse a LAB counted here.
int FITCC_C2P_SEARCH::count_lab_candidates(uint32_t destination) {
    std::set<std::pair<int, int>> labs;
    search(destination, [&](int32_t, const FITCC_C2P_LAB_SITE& site) {
        labs.insert({site.x, site.y});
        return false;
    });
    return int(labs.size());
}

void FITCC_C2P_SEARCH::search(uint32_t destination, const VISIT& visit) {
    m_states.clear();
    reset_visited();
    // Also turns away a negative id, which becomes a huge value as `uint32_t`.
    if (destination >= m_problem.graph->get_num_elements()) return;
    // The destination's own switch delays are part of the chain's sum, though its wire is not
    // counted.
    const auto [first_min, first_max] = delay_range(destination);
    m_states.push_back({destination, -1, 0, 0, first_min, first_max});
    m_visited[destination] = 1;
    m_touched.push_back(destination);
    for (size_t next = 0; next < m_states.size(); ++next) {
        // A copy, because the `push_back` calls below may reallocate `m_states`.
        const STATE from = m_states[next];
        if (from.hops >= m_hop_limit) continue;
        neighbours(from.element, m_neighbours);
        for (const uint32_t element : m_neighbours) {
            if (element == destination) continue;
            const ELEMENT kind = classify(element);
            if (!kind.usable) continue;
            const auto [element_min, element_max] = delay_range(element);
            const float min_delay = from.min_delay + element_min, max_delay = from.max_delay + element_max;
            // The upper limit can prune early, as further elements do not lower the maximum sum.
            // The lower limit has to wait for the LAB, since later hops may still raise the
            // minimum sum.
            if (m_problem.check_delay && m_problem.max_delay >= 0.0f && max_delay > m_problem.max_delay) continue;
            const DYGR_ROUTE_ELEMENT& route_element = *m_problem.graph->get_dygr_route_element(element);
            if (route_element.get_element_enum() == DEV_ELEMENT_LAB_RE) {
                // A LAB element ends every chain: it is a target or a dead end.
                const std::optional<FITCC_C2P_LAB_SITE> site = lab_site(route_element);
                // LAB elements are not marked as visited: one refused here for too few wires can
                // be offered again from a state with more.
                if (!site || !wires_accepted(from.wires) || !delay_accepted(min_delay, max_delay)) continue;
                m_states.push_back({element, int32_t(next), from.wires, uint16_t(from.hops + 1), min_delay, max_delay});
                if (visit(int32_t(m_states.size() - 1), *site)) return;
                // Dropping the refused LAB state keeps it from being expanded and from using up
                // the budget.
                m_states.pop_back();
                continue;
            }
            const int wires = from.wires + (kind.counted ? 1 : 0);
            if (m_problem.max_wire >= 0 && wires > m_problem.max_wire) continue;
            // A chain needs one more hop to its LAB element.
            if (from.hops + 1 >= m_hop_limit) continue;
            // One bit per wire count: 3 wires set bit 3 (value 8), 70 wires share bit 63. Keeping
            // counts apart lets a path with more wires pass an element already reached with fewer,
            // which a minimum wire count may require. Delays are not part of the key.
            const uint64_t level = uint64_t(1) << std::min(wires, C2P_WIRE_LEVELS - 1);
            if (m_visited[element] & level) continue;
            // Must come before the bit is set: zero means first contact, so each element is listed
            // once for `reset_visited`.
            if (m_visited[element] == 0) m_touched.push_back(element);
            m_visited[element] |= level;
            if (m_states.size() >= STATE_BUDGET) return;
            m_states.push_back({element, int32_t(next), uint16_t(wires), uint16_t(from.hops + 1), min_delay, max_delay});
        }
    }
}

std::optional<FITCC_C2P_LAB_SITE> FITCC_C2P_SEARCH::lab_site(const DYGR_ROUTE_ELEMENT& element) const {
    if (element.get_element_enum() != DEV_ELEMENT_LAB_RE) return std::nullopt;
    const int index = element.get_index();
    int z = -1;
    // Maps the element to a register sub-location, with a negative `z` for an element that serves
    // none. For C2P the position counts from the window start: were that 100, index 103 would be
    // position 3.
    if (m_problem.p2c) {
        z = DYGR_LAYOUT::transfer_register_of_leim(m_problem.base_family, index);
    } else if (const int first = c2p_window_first(m_problem.base_family); first >= 0 && index >= first &&
                                                                       index < first + DYGR_LAYOUT::LAB_OUTPUTS) {
        z = DYGR_LAYOUT::register_of_output_position(index - first);
    }
    if (z < 0) return std::nullopt;
    const int x = element.get_x(), y = element.get_y();
    const DYGR_PLACE_BLOCK* block = m_problem.place->get_place_block(m_problem.place->get_location_gid(x, y, z));
    // The transfer table alone is not enough: the device must have a flip-flop at that
    // sub-location.
    if (!block || block->get_element_enum() != DEV_ELEMENT_FF) return std::nullopt;
    if (m_problem.location != std::tuple<int, int, int>{-1, -1, -1} && m_problem.location != std::tuple<int, int, int>{x, y, z})
        return std::nullopt;
    if (const FMAIN_LOCKED_CONSTRAINT* region = m_problem.region; region && region->has_constraint()) {
        // Bounds are inclusive, so 4 to 6 admits 4, 5 and 6. Each axis may be left open on its
        // own.
        const bool x_inside = region->x_is_any() || (x >= region->get_xmin() && x <= region->get_xmax());
        const bool y_inside = region->y_is_any() || (y >= region->get_ymin() && y <= region->get_ymax());
        if (!x_inside || !y_inside) return std::nullopt;
    }
    if (m_problem.blocked->contains({x, y})) return std::nullopt;
    return FITCC_C2P_LAB_SITE{x, y, z};
}

// One non-empty switch-delay table decides alone, and the wire weights are then not consulted. An
// element absent from the deciding table is unusable.
FITCC_C2P_SEARCH::ELEMENT FITCC_C2P_SEARCH::classify(uint32_t element) const {
    bool counted = false;
    if (!m_problem.switch_delays->empty()) {
        auto entry = m_problem.switch_delays->find(int(element));
        if (entry == m_problem.switch_delays->end()) return {false, false};
        counted = std::get<1>(entry->value) == 1;
    } else {
        auto entry = m_problem.wire_weights->find(int(element));
        if (entry == m_problem.wire_weights->end()) return {false, false};
        counted = entry->second == 1;
    }
    if (m_problem.occupied->contains(int(element)) || m_problem.live_wires[element]) return {false, false};
    return {true, counted};
}

// The smallest minimum and the largest maximum of the element's switches, scaled; from the
// switch-delay cache when it holds the element, else from the timing model.
std::pair<float, float> FITCC_C2P_SEARCH::delay_range(uint32_t element) {
    // Zero ranges keep the sums at zero and spare the timing model when delays do not matter.
    if (!m_problem.check_delay) return {0.0f, 0.0f};
    if (auto known = m_delays.find(element); known != m_delays.end()) return known->second;
    float low = std::numeric_limits<float>::max(), high = 0.0f;
    if (auto entry = m_problem.switch_delays->find(int(element)); entry != m_problem.switch_delays->end()) {
        for (const auto& [min_delay, max_delay] : std::get<2>(entry->value)) {
            low = std::min(low, min_delay);
            high = std::max(high, max_delay);
        }
    } else if (m_problem.timing_model) {
        std::vector<std::array<float, 8>> records;
        m_problem.timing_model->get_switch_delays(dygr_gid_of_node(element), records);
        for (const std::array<float, 8>& r : records) {
            low = std::min(low, std::min(r[2], r[3]));
            high = std::max(high, std::max(r[0], r[1]));
        }
    }
    // An element without switches adds nothing; the untouched start value would swamp the sum.
    if (low == std::numeric_limits<float>::max()) low = 0.0f;
    // Switches (1, 3) and (2, 5) with a scaling of 2 give the range (2, 10).
    const std::pair<float, float> range{low * m_problem.delay_scaling, high * m_problem.delay_scaling};
    m_delays.emplace(element, range);
    return range;
}

// The whole range must fit: with limits 2 and 5, a chain of 2.5 to 4.8 passes and one of 1.9 to 4
// fails. A limit of 0 is a real limit.
bool FITCC_C2P_SEARCH::delay_accepted(float min_delay, float max_delay) const {
    if (!m_problem.check_delay) return true;
    if (m_problem.max_delay >= 0.0f && max_delay > m_problem.max_delay) return false;
    return m_problem.min_delay < 0.0f || min_delay >= m_problem.min_delay;
}

bool FITCC_C2P_SEARCH::wires_accepted(int wires) const {
    return (m_problem.min_wire < 0 || wires >= m_problem.min_wire) && (m_problem.max_wire < 0 || wires <= m_problem.max_wire);
}

// Fanouts (P2C) or fanins (C2P) of the element over real edges, in ascending element index.
void FITCC_C2P_SEARCH::neighbours(uint32_t element, std::vector<uint32_t>& out) const {
    out.clear();
    const DYGR_ROUTE_ELEMENT& e = *m_problem.graph->get_dygr_route_element(element);
    if (m_problem.p2c) {
        for (uint32_t i = 0; i < e.get_fanout_size(); ++i) out.push_back(dygr_node_of_gid(e.get_fanout_incl_purely_redundant_edges(i)));
    } else {
        for (uint32_t i = 0; i < e.get_fanin_size(); ++i) out.push_back(dygr_node_of_gid(e.get_fanin(i)));
    }
    // Sorting fixes the visiting order and puts duplicates side by side, which `std::unique` needs
    // to remove them.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// The cost follows the elements touched, not the graph size. The destructor calls this too, so the
// next search object on the thread starts from zeros.
void FITCC_C2P_SEARCH::reset_visited() {
    for (const uint32_t element : m_touched) m_visited[element] = 0;
    m_touched.clear();
}
