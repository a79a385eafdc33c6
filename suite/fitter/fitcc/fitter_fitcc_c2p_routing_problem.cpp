/*
 * Finds routing chains between LABs and a list of destination elements and returns them as a
 * forest, one tree per chain. Each call is journaled first: a scripted answer is parsed and
 * returned in place of a search, and a failed answer or a missing die leaves every destination
 * over. Otherwise a problem is assembled from the device and the arguments, and destinations are
 * solved one after another. The chains found mark their elements in the caller's occupied set,
 * which the problem also points to, so the order of the destinations can change the result.
 */
#include "fitter/fitcc/fitter_fitcc_c2p_routing_problem.h"

#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr.h"
#include "db/db_cdb_mgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string_view>

namespace {

using C2P_FOREST = KGL::FOREST<int32_t, int32_t>;
using C2P_CHAIN = std::vector<int32_t>;

std::string c2p_journal_arguments(const std::vector<int>& destinations, int min_wire, int max_wire, float min_delay,
                              float max_delay, const std::tuple<int, int, int>& location,
                              const FMAIN_LOCKED_CONSTRAINT* region, bool p2c, bool wire_based, bool tough) {
    // A missing region and one without a constraint are both journaled as "none".
    const std::string box = region && region->has_constraint()
                                ? fmt::format("{},{},{},{}", region->get_xmin(), region->get_ymin(), region->get_xmax(),
                                              region->get_ymax())
                                : "none";
    return fmt::format("{} dests={} wires={}..{} delays={}..{} location={},{},{} region={} wire_based={:d} tough={:d}",
                       p2c ? "P2C" : "C2P", fmt::join(destinations, ","), min_wire, max_wire, min_delay, max_delay,
                       std::get<0>(location), std::get<1>(location), std::get<2>(location), box, wire_based, tough);
}

// Empty text gives no parts, but an empty stretch between separators gives an empty part: "5;"
// split at ';' yields "5" and "".
std::vector<std::string_view> split_c2p_script(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    if (text.empty()) return parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::vector<int32_t> parse_c2p_values(std::string_view text, std::string_view script) {
    std::vector<int32_t> values;
    for (std::string_view item : split_c2p_script(text, ',')) {
        int32_t value = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        // The whole item must be a number: "12x", an empty item or a value beyond 32 bits throws,
        // with the full script in the message.
        if (item.empty() || error != std::errc() || end != item.data() + item.size())
            throw std::invalid_argument("malformed scripted solver answer: " + std::string(script));
        values.push_back(value);
    }
    return values;
}

// A scripted answer "<chain>;<chain>|<leftovers>".
std::pair<std::vector<C2P_CHAIN>, std::vector<int>> parse_c2p_script(std::string_view script) {
    // For example, "5,6;7|9" gives the chains {5,6} and {7} and the leftover 9, while "|" alone
    // gives neither chains nor leftovers. The bar is required even when nothing is left over.
    const size_t bar = script.find('|');
    if (bar == std::string_view::npos) throw std::invalid_argument("malformed scripted solver answer: " + std::string(script));
    std::vector<C2P_CHAIN> chains;
    for (std::string_view chain : split_c2p_script(script.substr(0, bar), ';')) chains.push_back(parse_c2p_values(chain, script));
    return {std::move(chains), parse_c2p_values(script.substr(bar + 1), script)};
}

// Each element becomes the child of the one before it, so the chain 5,6,7 is a root 5 with child
// 6, which has child 7.
C2P_FOREST make_c2p_forest(const std::vector<C2P_CHAIN>& chains) {
    C2P_FOREST forest;
    for (const C2P_CHAIN& chain : chains) {
        // A script such as "5;|" produces an empty chain, which has no front element to serve as a
        // root.
        if (chain.empty()) continue;
        int32_t node = forest.append_root(chain.front());
        for (size_t k = 1; k < chain.size(); ++k) node = forest.append_child(node, chain[k]);
    }
    return forest;
}

void occupy_c2p_chains(const std::vector<C2P_CHAIN>& chains, KTL_HASH_SET_LITE<int>& occupied) {
    for (const C2P_CHAIN& chain : chains)
        for (const int32_t element : chain) occupied.insert(element);
}

// The wires of the chip routing's live trees, by element index.
std::vector<bool> live_routing_wires(FITCC_ENV* env, uint32_t element_count) {
    // Without an environment or a chip entry no wire is marked, but the vector keeps its full size
    // so that it can be indexed by element.
    std::vector<bool> wires(element_count, false);
    const CDB_CHIP_DB_ENTRY* chip = env ? env->get_chip_db_entry() : nullptr;
    if (!chip) return wires;
    const CDB_RE_ROUTING& routing = *chip->get_routing();
    for (int32_t node = 0; node < routing.route_ids_end(); ++node) {
        // Free slots lie among the live nodes, so the walk covers all ids and skips them along
        // with elements that are not wires.
        if (routing.is_free(node) || !cdb_re_is_wire_element(routing.nodes[size_t(node)].value)) continue;
        const uint32_t element = dygr_node_of_gid(static_cast<uint32_t>(routing.nodes[size_t(node)].value));
        if (element < element_count) wires[element] = true;
    }
    return wires;
}

// The search proper: one chain per destination, in the given order or, tough, fewest LAB
// candidates first; chains and leftovers come back in the given order.
std::vector<C2P_CHAIN> solve_c2p_destinations(const FITCC_C2P_PROBLEM& problem, const std::vector<int>& destinations, bool tough,
                         KTL_HASH_SET_LITE<int>& occupied, std::vector<int>& leftovers) {
    FITCC_C2P_SEARCH search(problem);
    const uint32_t element_count = problem.graph->get_num_elements();
    // The sign is tested before the cast, since a negative destination would turn into a large
    // unsigned number.
    const auto valid = [&](int d) { return d >= 0 && uint32_t(d) < element_count; };
    std::vector<size_t> order(destinations.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (tough) {
        std::vector<int> candidates(destinations.size(), 0);
        for (size_t i = 0; i < destinations.size(); ++i)
            if (valid(destinations[i])) candidates[i] = search.count_lab_candidates(uint32_t(destinations[i]));
        // Equal counts are ordered by destination number: destinations 40, 7, 12 with 3, 1, 1
        // candidates are tried as 7, 12, 40. An invalid destination counts 0 and sorts early, but
        // the loop below skips it.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return std::pair(candidates[a], destinations[a]) < std::pair(candidates[b], destinations[b]);
        });
    }
    // Chains are stored by the destination's original position, so the order of solving does not
    // show in the output.
    std::vector<std::vector<uint32_t>> served(destinations.size());
    std::set<int> seen;
    std::set<int32_t> taken_elements;  // by this call's chains
    std::set<std::pair<int, int>> taken_labs;
    for (const size_t i : order) {
        const int destination = destinations[i];
        // An invalid destination, a repeat of an earlier one, or one already used by a chain of
        // this call is not searched. Its slot in served stays empty, which makes it a leftover.
        if (!valid(destination) || !seen.insert(destination).second || taken_elements.count(destination)) continue;
        std::vector<uint32_t> chain = search.find_chain(uint32_t(destination), taken_labs);
        if (chain.empty()) continue;
        // The last element of a chain is its LAB end, so its site tells which LAB the chain uses;
        // that LAB is passed to the later searches as taken.
        const auto site = search.lab_site(*problem.graph->get_dygr_route_element(chain.back()));
        taken_labs.insert({site->x, site->y});
        for (const uint32_t element : chain) {
            occupied.insert(int(element));
            taken_elements.insert(int32_t(element));
        }
        // The register's fanout leaves its LAB through this exit: no later chain takes it.
        if (problem.p2c) occupied.insert(int(*search.free_register_exit(*site, chain)));
        // The move comes last because the exit look-up above still reads the chain.
        served[i] = std::move(chain);
    }
    std::vector<C2P_CHAIN> chains;
    for (size_t i = 0; i < destinations.size(); ++i) {
        // Both lists follow the given order: if only the second of three destinations is served,
        // the result is one chain, with the first and third as leftovers.
        if (served[i].empty()) {
            leftovers.push_back(destinations[i]);
            continue;
        }
        // The search walks from the destination to the LAB element: the signal's direction for
        // P2C, against it for C2P, whose chain starts at the LAB output.
        C2P_CHAIN chain(served[i].begin(), served[i].end());
        if (!problem.p2c) std::reverse(chain.begin(), chain.end());
        chains.push_back(std::move(chain));
    }
    return chains;
}

}  // namespace

KGL::FOREST<int32_t, int32_t> fitcc_solve_c2p_routing_problem(
    FITCC_ENV* env, const DEV_DEVICE* device, KTL_HASH_LITE<int, CDB_ATOM_NODE*>, const FDI_TIMING_MODEL* timing_model,
    float delay_scaling, const std::vector<int>& destinations, int min_wire, int max_wire, float min_delay,
    float max_delay, std::tuple<int, int, int> location, std::shared_ptr<FMAIN_LOCKED_CONSTRAINT> region, bool p2c,
    bool wire_based, bool tough, KTL_HASH_SET_LITE<int>& occupied, FITCC_C2P_BLOCKED_LOCATIONS& blocked,
    FITCC_C2P_SWITCH_DELAY_CACHE& switch_delays, std::unordered_map<int, int>& wire_weights, std::vector<int>& leftovers) {
    leftovers.clear();
    const JOURNAL_ANSWER answer =
        journal_record("fitcc_solve_c2p_routing_problem", c2p_journal_arguments(destinations, min_wire, max_wire, min_delay, max_delay,
                                                                            location, region.get(), p2c, wire_based, tough));
    if (answer.value) {
        // Parsing comes before any marking, so a malformed script throws while the occupied set is
        // still unchanged.
        auto [chains, unserved] = parse_c2p_script(*answer.value);
        occupy_c2p_chains(chains, occupied);
        leftovers = std::move(unserved);
        return make_c2p_forest(chains);
    }
    const DYGR_DIE_INFO* die = device && device->get_die_info() ? device->get_die_info()->get_dygr_die_info() : nullptr;
    // The script is consulted before the device, so a scripted answer works even without a die.
    // Here nothing is marked as occupied and the forest is empty.
    if (answer.failed || !die) {
        leftovers = destinations;
        return {};
    }
    FITCC_C2P_PROBLEM problem;
    problem.graph = die->get_route_info()->get_route_graph(DYGR_GRAPH_TYPE_ALL);
    problem.place = die->get_place_info();
    problem.base_family = device->get_basic_info()->get_base_family_enum();
    problem.p2c = p2c;
    problem.min_wire = min_wire;
    problem.max_wire = max_wire;
    // The delay limits are checked only when the call is not wire-based, though they are filled in
    // either way.
    problem.check_delay = !wire_based;
    problem.min_delay = min_delay;
    problem.max_delay = max_delay;
    problem.delay_scaling = delay_scaling;
    problem.location = location;
    problem.region = region.get();
    problem.timing_model = timing_model;
    // The problem holds plain pointers to the caller's containers, so marks made during the solve
    // reach the caller directly.
    problem.switch_delays = &switch_delays;
    problem.wire_weights = &wire_weights;
    problem.occupied = &occupied;
    problem.blocked = &blocked;
    // Sized by the same graph that the search walks, so each of its element numbers has an entry.
    problem.live_wires = live_routing_wires(env, problem.graph->get_num_elements());
    return make_c2p_forest(solve_c2p_destinations(problem, destinations, tough, occupied, leftovers));
}
