// The arcs that move with the failing ones, and the re-route forest they form: each seed's
// change-manager forest, widened by the LUT tear-up and the downstream rip-up, merged in port
// order, then numbered and linked into rings of leaves that share their routing.
#include "hold_repair/tavro_spar_impl.h"

#include "cdb_re_routing_detail_sys.h"
#include "cdb_re_routing_sys.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_port_type_symbols.h"
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dygr.h"
#include "frame/tavro_debug.h"
#include "hold_repair/tavro_spar_collect.h"
#include "hold_repair/tavro_spar_options.h"
#include "kgl_forest_sort.h"
#include "ktl_dense_hash_set.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>

namespace {

// Devices of this base family get the downstream rip-up without the ini switch, and only for them
// does rip_up_below look at the register that drives a sink.
constexpr int ZIPI_BASE_FAMILY = 29;

// The element type of a routing element or of an atom's location on one.
DEV_ELEMENT_ENUM element_type(const DYGR_ROUTE_INFO* route_info, int32_t element) {
    return route_info->get_dev_element_from_gid(static_cast<DEV_GID>(element));
}

bool on_routing_element(const CDB_ATOM_NODE* atom) {
    const int32_t location = atom->get_location_index();
    // Location -1 is not a routing element: -2 passes, while -1 and 0 do not.
    return location < 0 && location != -1;
}

// The zipi-marked register that drives the iterm, or null.
const CDB_ATOM_NODE* driving_zipi_register(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    if (driver == nullptr) return nullptr;
    const CDB_ATOM_NODE* atom = driver->get_my_node();
    return CUT_ATOM_UTIL::is_zipi_marked_reg(atom) ? atom : nullptr;
}

// Whether `seed` is a data input on the chain of zipi registers in front of `sink`. The walk ends
// at a register it has seen, so a ring of registers does not hold it.
bool zipi_chain_reaches(const CDB_ATOM_ITERM* sink, const CDB_ATOM_ITERM* seed) {
    KTL::DENSE_HASH_SET<const CDB_ATOM_NODE*> seen;
    // The loop header has no step because the body moves to the register's data input. The sink
    // itself is never compared with the seed; rip_up_below has already dropped that case.
    for (const CDB_ATOM_ITERM* input = sink; input != nullptr;) {
        const CDB_ATOM_NODE* reg = driving_zipi_register(input);
        if (reg == nullptr || !seen.insert(reg).second) return false;
        input = reg->get_input_term_by_type(DB_PORT_D, 0);
        if (input == seed) return true;
    }
    return false;
}

// The number of zipi registers in front of the iterm, each counted once.
int zipi_depth(const CDB_ATOM_ITERM* iterm) {
    KTL::DENSE_HASH_SET<const CDB_ATOM_NODE*> seen;
    int depth = 0;
    // The step counts a register only after the body has run to its end, so the break adds
    // nothing. Two registers in a row give 2, and so does a ring of two, because the third visit
    // finds the first register again.
    for (const CDB_ATOM_ITERM* input = iterm; input != nullptr; ++depth) {
        const CDB_ATOM_NODE* reg = driving_zipi_register(input);
        if (reg == nullptr || !seen.insert(reg).second) break;
        input = reg->get_input_term_by_type(DB_PORT_D, 0);
    }
    return depth;
}

int32_t child_count(const CDB_RE_ROUTING& routing, int32_t node) {
    int32_t count = 0;
    for (int32_t child = routing.first_child_node(node); child != CDB_RE_NONE; child = routing.next_sibling_node(child))
        ++count;
    return count;
}

}  // namespace

// Sorting and merging the forests, ordering the seeds and breaking ties in both re-route orders
// all use this comparison. It goes by logical port and not by pointer, so the terminals' addresses
// do not enter into it.
bool SPAR_ITERM_PORT_ORDER::operator()(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) const {
    return LOGICAL_PORT_ORDER()(TAVRO_IR_UTILS::logical_port_of(a), TAVRO_IR_UTILS::logical_port_of(b));
}

// Null means the iterm has no record. The pointer leads into the table, so it must not be kept
// across add_affected_arc, which can move the records.
ARC_INFO* TAVRO_SPAR_IMPL::get_arc_info(CDB_ATOM_ITERM* iterm) {
    if (m_affected_arcs.empty()) return nullptr;
    const auto found = m_affected_arcs.find(iterm);
    return found == m_affected_arcs.end() ? nullptr : &found->value;
}

// Adds the record of an arc that is re-routed along with a failing one. The iterm must not have a
// record yet, so callers ask get_arc_info first. Without a timing edge the record keeps its
// default timing.
ARC_INFO* TAVRO_SPAR_IMPL::add_affected_arc(CDB_ATOM_ITERM* iterm) {
    ARC_INFO record;
    if (TDB_EDGE* edge = m_tdb_netlist->get_ic_edge_to_iterm(iterm)) get_adjusted_arc_timing(record, edge);
    const ARC_INFO* latest = get_latest_historical_arc_info(iterm, true, nullptr);
    const SPAR_HISTORY_LOOKUP history = [this, iterm](int iteration) {
        return get_historical_arc_info(iterm, iteration, true, nullptr);
    };
    // The record must already hold its timing here, because the carried budgets are worked out
    // from it and from earlier iterations.
    const SPAR_CARRIED_BUDGETS carried = spar_carried_budgets(record, m_iteration, history);
    // Attempt counts continue from the latest historical record; an arc without one starts with
    // the initial limits.
    record.max_attempts = latest ? latest->max_attempts : SPAR_FIRST_SETUP_ATTEMPTS;
    record.attempts_left = latest ? latest->attempts_left : spar_max_setup_attempts();
    record.goal = ARC_GOAL::MAINTAIN;
    // INT_MAX stands for no carried budget, and the budget already in the record then stays.
    if (carried.min_delay != INT_MAX) record.min_delay_budget = carried.min_delay;
    if (carried.max_delay != INT_MAX) record.max_delay_budget = carried.max_delay;
    m_affected_arcs.reserve(m_affected_arcs.size() + 1);
    const auto [entry, inserted] = m_affected_arcs.insert(iterm, record);
    if (!inserted) SPAR_INTERNAL_ERROR("inserted.second");
    return &entry->value;
}

// Forests are sorted here before they are merged, so that their children already follow the port
// order merge_into compares by.
SPAR_ITERM_FOREST TAVRO_SPAR_IMPL::sorted_iterm_forest(CDB_ATOM_ITERM* iterm) const {
    SPAR_ITERM_FOREST forest = iterm_forest(iterm);
    KGL::sort_children(forest, forest.first_root, -1, true, SPAR_ITERM_PORT_ORDER());
    return forest;
}

void TAVRO_SPAR_IMPL::merge_into(SPAR_ITERM_FOREST& destination, const SPAR_ITERM_FOREST& source) {
    KGL::merge(destination, -1, source, -1, SPAR_ITERM_PORT_ORDER());
}

// Picks the routing node below which the seed's neighbours are ripped up too, or CDB_RE_NONE for
// no rip-up. A seed on a routing element that fails hold is settled entirely in the first block,
// whose every path returns; the other seeds use the short wire search.
int32_t TAVRO_SPAR_IMPL::rip_up_root(CDB_ATOM_ITERM* seed, const ARC_INFO& arc, bool tt_mode) const {
    const CDB_RE_ROUTING& routing = *m_routing;
    const CDB_ATOM_NODE* atom = seed->get_my_node();
    if (!tt_mode && !spar_slack_met(arc.hold_slack) && on_routing_element(atom)) {
        // The seed sits on a long wire or a LAB input: rip up below the wire's branch point when it
        // feeds more than the seed.
        const DEV_ELEMENT_ENUM type = element_type(m_route_info, atom->get_location_index());
        if (type != DEV_ELEMENT_WIRE_LONG && type != DEV_ELEMENT_LAB_RE) return CDB_RE_NONE;
        const CDB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_PORT_D, 0);
        const int32_t route = data == nullptr ? CDB_RE_NONE : routing.get_first_iterm_route_id(data);
        if (route == CDB_RE_NONE) return CDB_RE_NONE;
        const int32_t branch = routing.parent_node(route);
        if (branch == CDB_RE_NONE) return CDB_RE_NONE;
        // A branch with one child carries only the seed's own route, so ripping up below it would
        // reach no other sink.
        return child_count(routing, branch) >= 2 ? branch : CDB_RE_NONE;
    }
    // Otherwise the nearest short wire two or three levels above the seed's terminal node.
    const int32_t term = routing.term_node(seed, TAVRO_IR_UTILS::logical_port_of(seed));
    if (term == CDB_RE_NONE) return CDB_RE_NONE;
    const int32_t parent = routing.parent_node(term);
    if (parent == CDB_RE_NONE) return CDB_RE_NONE;
    int32_t candidate = routing.parent_node(parent);
    // The first try is two levels above the terminal node and the second is three.
    for (int tried = 0; tried < 2 && candidate != CDB_RE_NONE; ++tried) {
        const int32_t element = routing.nodes[candidate].value;
        // The element must be known to be a wire before its type is looked up, since routing nodes
        // can also hold ports.
        if (!cdb_re_is_wire_element(element)) return CDB_RE_NONE;
        if (element_type(m_route_info, element) == DEV_ELEMENT_WIRE_SHORT) return candidate;
        candidate = routing.parent_node(candidate);
    }
    return CDB_RE_NONE;
}

// Widens the seed's forest with the forests of the other sinks below the root, and notes for which
// failing seed each was pulled in. gather_affected_arcs later copies that note into the arc
// records.
void TAVRO_SPAR_IMPL::rip_up_below(int32_t root, CDB_ATOM_ITERM* seed, SPAR_ITERM_FOREST& forest,
                                   KTL::DENSE_HASH<CDB_ATOM_ITERM*, CDB_ATOM_ITERM*>& affected_to_failing) {
    const CDB_RE_ROUTING& routing = *m_routing;
    const bool seed_is_zipi = CUT_ATOM_UTIL::is_zipi_marked_reg(seed->get_my_node());
    for (const int32_t leaf : cdb_re_routing_leaves(routing, root)) {
        const int32_t element = routing.nodes[leaf].value;
        // The port test comes first because the element is an index into port_info only when it is
        // a port.
        if (!cdb_re_is_port_element(element) || routing.port_info[static_cast<size_t>(element)].kind != CDB_RE_PORT_KIND::INPUT)
            continue;
        auto* sink = const_cast<CDB_ATOM_ITERM*>(cdb_re_routing_input_port_of(routing, element));
        // A sink that already has a record, as a failing arc or through an earlier seed, is
        // neither merged nor mapped again here.
        if (sink == seed || get_arc_info(sink) != nullptr) continue;
        merge_into(forest, sorted_iterm_forest(sink));
        // The sink's forest is already merged at this point; only the mapping to the seed is left
        // out.
        if (seed_is_zipi && zipi_chain_reaches(sink, seed)) continue;  // the seed's own downstream

        CDB_ATOM_ITERM* key = sink;
        const CDB_ATOM_NODE* reg = m_base_family_enum == DEV_FAMILY_ENUM(ZIPI_BASE_FAMILY) ? driving_zipi_register(sink) : nullptr;
        if (reg != nullptr) {
            CDB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_PORT_D, 0);
            if (data == nullptr || routing.get_first_iterm_route_id(data) == CDB_RE_NONE) continue;
            // When the driving register sits on a long wire, the seed is noted against the
            // register's data input instead of the sink.
            if (element_type(m_route_info, reg->get_location_index()) == DEV_ELEMENT_WIRE_LONG) key = data;
        }
        // The first seed to reach a key keeps it, so the sorted order of the seeds decides which
        // one is recorded.
        if (!affected_to_failing.contains(key)) affected_to_failing.insert(key, seed);
    }
}

void TAVRO_SPAR_IMPL::gather_affected_arcs(bool tt_mode) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Gather all affected arcs and build rerouting forest", BIN_LEVEL);
    const bool debug = SPAR_INI::tavro_spar_debug;
    const bool seed_debug = tt_mode ? bool(SPAR_INI::tavro_spar_tt_debug) : debug;
    if (tt_mode && SPAR_INI::tavro_spar_tt_debug) {
        tavro_debug("IRSPAR-TT: have %d setup critical arcs", int(m_affected_arcs.size()));
    } else if (!tt_mode && debug) {
        tavro_debug("IRSPAR: have %d failing arcs", int(m_affected_arcs.size()));
    }
    // The keys are copied out because the loop below adds records to the same table. Sorting them
    // keeps the result independent of the table's slot order.
    std::vector<CDB_ATOM_ITERM*> seeds;
    seeds.reserve(m_affected_arcs.size());
    for (const auto& entry : m_affected_arcs) seeds.push_back(entry.key);
    std::sort(seeds.begin(), seeds.end(), SPAR_ITERM_PORT_ORDER());

    const bool rip_up = m_base_family_enum == DEV_FAMILY_ENUM(ZIPI_BASE_FAMILY) || SPAR_INI::enable_shared_labline_downstream_ripup_HV;
    // Shared by all seeds, so a mapping made for one seed can still be applied when a later seed's
    // forest contains the iterm.
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, CDB_ATOM_ITERM*> affected_to_failing;
    auto print_arc = [](const char* kind, CDB_ATOM_ITERM* iterm, const ARC_INFO& arc) {
        tavro_debug("IRSPAR: visiting %s iterm %s with STA delays min=%d max=%d scaled slacks hold=%d setup=%d state %s", kind,
                    TAVRO_IR_UTILS::iterm_to_string(iterm).c_str(), arc.min_delay, arc.max_delay, arc.hold_slack,
                    arc.setup_slack, TAVRO_IR_UTILS::arc_goal_name(arc.goal));
    };
    for (CDB_ATOM_ITERM* seed : seeds) {
        const ARC_INFO* seed_arc = get_arc_info(seed);
        if (seed_arc == nullptr) SPAR_INTERNAL_ERROR("failing_arc");
        if (!seed_arc->is_selected()) continue;
        if (seed_debug) print_arc("failing", seed, *seed_arc);
        SPAR_ITERM_FOREST forest = sorted_iterm_forest(seed);

        const CDB_ATOM_NODE* atom = seed->get_my_node();
        // For a seed that fails setup at a logic cell, the cell's other routed inputs are torn up
        // as well; tt mode leaves this out.
        if (!tt_mode && SPAR_INI::tavro_spar_amplify_lut_tearup && !spar_slack_met(seed_arc->setup_slack) && atom->is_lcell()) {
            for (CDB_ATOM_ITERM* input : atom->iterms())
                if (input != nullptr && m_ir_utils.has_iterm_routing(input)) merge_into(forest, sorted_iterm_forest(input));
        }
        if (rip_up) {
            const int32_t root = rip_up_root(seed, *seed_arc, tt_mode);
            if (root != CDB_RE_NONE) rip_up_below(root, seed, forest, affected_to_failing);
        }
        // seed_arc may move from here on: records are added.
        for (const int node : forest.live_nodes()) {
            CDB_ATOM_ITERM* iterm = forest.nodes[node].value;
            const auto failing = affected_to_failing.find(iterm);
            const bool found = failing != affected_to_failing.end();
            // An arc that already has a record keeps its timing, goal and budgets; only the link
            // to its failing iterm may be set.
            if (ARC_INFO* arc = get_arc_info(iterm)) {
                if (!found) continue;
                if (failing->value == nullptr) SPAR_INTERNAL_ERROR("failing_iterm");
                arc->failing_iterm = failing->value;
                continue;
            }
            ARC_INFO* arc = add_affected_arc(iterm);
            if (found) {
                if (failing->value == nullptr) SPAR_INTERNAL_ERROR("failing_iterm != nullptr");
                arc->failing_iterm = failing->value;
            }
            if (debug) print_arc("affected", iterm, *arc);
        }
        merge_into(m_reroute_forest, forest);
    }
    // Numbering waits until every seed's forest is merged, because the node ids must be those of
    // the final forest. The rings come after it, since they are linked through those ids.
    number_reroute_forest();
    link_shared_tlp_rings();
    if (debug) tavro_debug("IRSPAR: have %d total affected arcs", int(m_affected_arcs.size()));
}

void TAVRO_SPAR_IMPL::number_reroute_forest() {
    for (const int node : m_reroute_forest.live_nodes()) {
        ARC_INFO* arc = get_arc_info(m_reroute_forest.nodes[node].value);
        // Holds because the gathering loop gives a record to every node of a forest before merging
        // it.
        if (arc == nullptr) SPAR_INTERNAL_ERROR("arc");
        arc->node_id = node;
        // This also selects a failing arc that was skipped as a seed but lies in another seed's
        // forest.
        arc->selected = ARC_INFO::SELECTED;
    }
}

void TAVRO_SPAR_IMPL::link_shared_tlp_rings() {
    for (const int leaf : m_reroute_forest.leaves()) {
        CDB_ATOM_ITERM* iterm = m_reroute_forest.nodes[leaf].value;
        ARC_INFO* first = get_arc_info(iterm);
        if (first == nullptr) SPAR_INTERNAL_ERROR("first_arc");
        // -1 means not linked yet. A leaf reached through an earlier leaf's shared iterms already
        // belongs to a ring.
        if (first->next_same_tlp_node != -1) continue;
        int32_t previous = leaf;
        for (CDB_ATOM_ITERM* shared : shared_tlp_iterms(iterm)) {
            ARC_INFO* arc = get_arc_info(shared);
            if (arc == nullptr) SPAR_INTERNAL_ERROR("same_tlp_arc");
            // Each arc points back to the one before it, and the first then closes the ring. For
            // leaf 4 with shared iterms at nodes 7 and 9, 7 points to 4, 9 to 7 and 4 to 9. A leaf
            // that shares with nobody points to itself.
            arc->next_same_tlp_node = previous;
            previous = arc->node_id;
        }
        first->next_same_tlp_node = previous;
    }
}

// Iterms with fewer zipi registers in front go first, then those with the larger minimum delay
// budget, so 300 goes before 120. Port order settles the remaining ties.
bool TAVRO_SPAR_IMPL::hold_reroute_before(CDB_ATOM_ITERM* a, CDB_ATOM_ITERM* b) {
    if (a == nullptr || b == nullptr) SPAR_INTERNAL_ERROR("a && b");
    const int depth_a = zipi_depth(a);
    const int depth_b = zipi_depth(b);
    if (depth_a != depth_b) return depth_a < depth_b;
    const ARC_INFO* arc_a = get_arc_info(a);
    const ARC_INFO* arc_b = get_arc_info(b);
    // An iterm without a record counts as having the largest budget, so it goes ahead of smaller
    // budgets at the same depth.
    const int32_t budget_a = arc_a ? arc_a->min_delay_budget : INT_MAX;
    const int32_t budget_b = arc_b ? arc_b->min_delay_budget : INT_MAX;
    if (budget_a != budget_b) return budget_a > budget_b;
    return SPAR_ITERM_PORT_ORDER()(a, b);
}

// The most critical setup arc goes first: a normalised slack of -50 comes before 20. Unlike the
// hold order, both iterms must have a record.
bool TAVRO_SPAR_IMPL::tt_reroute_before(CDB_ATOM_ITERM* a, CDB_ATOM_ITERM* b) {
    if (a == nullptr || b == nullptr) SPAR_INTERNAL_ERROR("a && b");
    const ARC_INFO* arc_a = get_arc_info(a);
    const ARC_INFO* arc_b = get_arc_info(b);
    if (arc_a == nullptr || arc_b == nullptr) SPAR_INTERNAL_ERROR("get_arc_info(a) && get_arc_info(b)");
    if (arc_a->norm_setup_slack != arc_b->norm_setup_slack) return arc_a->norm_setup_slack < arc_b->norm_setup_slack;
    return SPAR_ITERM_PORT_ORDER()(a, b);
}
