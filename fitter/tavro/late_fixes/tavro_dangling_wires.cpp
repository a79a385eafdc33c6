/*
 * Repairs hold failures by hanging extra wires, which lead to no sink, on the routing that already
 * exists, to add delay. The constructor indexes the routed wires by gid and works out which
 * partition answers for each pair of sink and source netlists. apply then takes the failures one
 * by one, decides how far down the candidate list to go and attaches the wires, updating the
 * shared index so that later failures see them. update_partition_models runs last and copies the
 * collected wires into the partitions' routing models. Whenever a failure can't be fully fixed,
 * the all-fixed flag is cleared.
 */
#include "late_fixes/tavro_dangling_wires.h"

#include "cdb_atom_kdb_model_cast.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_re_incremental_db.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cdb_routing_model.h"
#include "db/db_cut.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_blacklisting.h"
#include "fitter/fitcc/fitter_fitcc_khd_pr_utility.h"
#include "frame/tavro_chain_walk.h"
#include "frame/tavro_debug.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <new>

namespace {

// Written over a candidate's child gid by last_candidate_to_attach, so that attach passes over
// that candidate later.
constexpr unsigned REJECTED_CHILD_GID = 0xFFFFFFFFu;
constexpr int ELEMENT_DESC_FANOUT_LIMIT = 21;

// Reports the condition and hands control back; its callers then return false.
void hold_fix_continuing_error(const char* condition, int line) {
    MSG_INTERNAL_ERROR::report(condition, TAVRO_MODULE_TAG, TAVRO_PARASITICS_SOURCE, line);
}

// A zipi register that is not placed: the walk to the physical source passes through it.
bool is_unplaced_zipi_source(const CDB_ATOM_OTERM* source) {
    const CDB_ATOM_NODE* atom = source->get_my_node();
    if (atom == nullptr) tavro_internal_error("src_node", TAVRO_PARASITICS_SOURCE, __LINE__);
    // A negative location index counts as not placed.
    return CUT_ATOM_UTIL::is_zipi_marked_reg(atom) && atom->get_location_index() < 0;
}

// What drives the register's data input, across a hierarchy boundary; null when nothing does.
const CDB_ATOM_OTERM* data_source(const CDB_ATOM_OTERM* source) {
    const CDB_ATOM_ITERM* data = source->get_my_node()->get_input_term_by_type(DB_PORT_D);
    const CDB_ATOM_OTERM* driver = data ? data->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    // A hierarchical driver is a partition boundary, not a real cell, so the search goes on from
    // the equivalent input on its other side.
    if (driver != nullptr && CUT_ATOM_UTIL::is_hierarchical(driver->get_my_node())) {
        const CDB_ATOM_ITERM* equivalent = cdb_hier_get_equivalent_iterm(driver);
        driver = equivalent ? equivalent->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    }
    return driver;
}

// The source that drives the sink physically: zipi registers that are not placed are passed
// through to what drives their data input, across hierarchy boundaries. Null when the walk ends
// without a source or the unplaced registers only feed each other.
const CDB_ATOM_OTERM* physical_hold_source(const CDB_ATOM_ITERM* sink) {
    const CDB_ATOM_OTERM* source = sink->get_source(CDB_TRAVERSE_HIERARCHY);
    return tavro_walk_chain(source, is_unplaced_zipi_source, data_source);
}

int routing_child_count(const CDB_RE_ROUTING& routing, int32_t node) {
    int count = 0;
    for (int32_t child = routing.first_child_node(node); child != CDB_RE_NONE; child = routing.next_sibling_node(child)) ++count;
    return count;
}

// Fanout limit of a routing element by its kind: a LAB routing block near the root takes five,
// a short wire without LAB-block fanouts one; -1 for no limit of the kind.
int element_kind_fanout_limit(const DYGR_ROUTE_INFO& route_info, const DYGR_ROUTE_ELEMENT* element, bool near_root) {
    if (element == nullptr) return -1;
    // The near-root limit applies to LAB blocks alone; elsewhere -1 lets fanout_limit ask the
    // element description instead.
    if (element->get_element_enum() == DEV_ELEMENT_LAB_RE) return near_root ? 5 : -1;
    if (element->get_element_enum() != DEV_ELEMENT_WIRE_SHORT) return -1;
    // A single LAB-block fanout is enough to lift the limit of one, and purely redundant edges
    // count here too.
    for (uint32_t i = 0; i < element->get_fanout_size_incl_purely_redundant_edges(); ++i)
        if (route_info.get_dev_element_from_gid(element->get_fanout_incl_purely_redundant_edges(i)) == DEV_ELEMENT_LAB_RE)
            return -1;
    return 1;
}

}  // namespace

// The routing must be present, as the index is built from it at once. The routing graph may be
// null; apply handles that case.
TAVRO_DANGLING_WIRES::TAVRO_DANGLING_WIRES(const TAVRO_DANGLING_WIRE_TOOLS& tools, const TAVRO_PARASITICS_OPTIONS& options,
                                           TAVRO_PARASITICS_FLAGS& flags, KHD_DESIGN* design)
    : m_tools(tools), m_route_info(tools.route_info), m_options(options), m_flags(flags) {
    build_gid_index();
    build_partition_tables(design);
}

// Keys are whole element values including CDB_RE_WIRE_BIT, so a gid looked up here must carry that
// bit. Ports are left out.
void TAVRO_DANGLING_WIRES::build_gid_index() {
    const CDB_RE_ROUTING& routing = *m_tools.routing;
    m_gid_index.reserve(routing.live_count());
    for (const int32_t node : cdb_re_routing_live_node_range(routing)) {
        const int32_t element = routing.nodes[static_cast<size_t>(node)].value;
        if (cdb_re_is_wire_element(element)) m_gid_index.insert(static_cast<unsigned>(element), node);
    }
}

// Partitions without a netlist take no part: they have no pair and no wire set, and the
// partitions after them still get theirs.
void TAVRO_DANGLING_WIRES::build_partition_tables(KHD_DESIGN* design) {
    // With no design the tables stay empty, partition_of then knows no pair, and apply counts each
    // failure as not fixed.
    if (design == nullptr) return;
    for (KHD_PARTITION* a : design->partitions()) {
        if (!a->has_netlist()) continue;
        m_wires.emplace(a->get_id(), PARTITION_WIRES{a, {}});
        // Rows are keyed by the sink's netlist and columns by the source's; the value is their
        // lowest common ancestor, the partition that has to take the wires for a connection
        // between them.
        auto& row = m_pairs[a->get_netlist()];
        for (KHD_PARTITION* b : design->partitions()) {
            if (!b->has_netlist()) continue;
            KHD_PARTITION* lca = KHD_UTILS::get_lowest_common_ancestor_partition(a, b);
            if (lca == nullptr) tavro_internal_error("lca_partition", TAVRO_PARASITICS_SOURCE, __LINE__);
            row[b->get_netlist()] = lca;
        }
    }
    // Collects the wires of partitions whose routing may not change: those without a netlist or
    // with one that is not modifiable. Candidates touching these wires are refused later.
    for (KHD_PARTITION* partition : design->partitions()) {
        if (partition->has_netlist() && partition->get_netlist()->is_modifiable()) continue;
        const CDB_RE_ROUTING* routing = partition->get_routing();
        if (routing == nullptr) continue;
        for (const int32_t node : cdb_re_routing_live_node_range(*routing)) {
            const int32_t element = routing->nodes[static_cast<size_t>(node)].value;
            if (cdb_re_is_wire_element(element)) m_fixed_gids.insert(static_cast<unsigned>(element));
        }
    }
}

// Uses the physical source, so an unplaced zipi register between two partitions does not decide
// the pair. `known` stays false when there is no source or the pair is not in the table.
KHD_PARTITION* TAVRO_DANGLING_WIRES::partition_of(const CDB_ATOM_ITERM* sink, bool& known) const {
    known = false;
    const CDB_ATOM_OTERM* source = physical_hold_source(sink);
    if (source == nullptr) return nullptr;
    const auto row = m_pairs.find(sink->get_my_node()->get_parent_netlist());
    if (row == m_pairs.end()) return nullptr;
    const auto pair = row->second.find(source->get_my_node()->get_parent_netlist());
    if (pair == row->second.end()) return nullptr;
    known = true;
    return pair->second;
}

// Without a PR utility each gid is in region -1, so regions_match and entirely_in_region hold
// everywhere.
int TAVRO_DANGLING_WIRES::region_of(unsigned gid) const {
    return m_tools.pr_utility ? m_tools.pr_utility->get_region_of_gid(gid) : -1;
}

bool TAVRO_DANGLING_WIRES::regions_match(unsigned parent, unsigned child) const { return region_of(parent) == region_of(child); }

// A wire passes when each of its fanouts lies in its own region; a rejected gid or a non-wire has
// nothing to test and passes.
bool TAVRO_DANGLING_WIRES::entirely_in_region(unsigned child) const {
    if (child == REJECTED_CHILD_GID || (child & CDB_RE_WIRE_BIT) == 0) return true;
    const int region = region_of(child);
    // Fanout gids come from the routing graph, so the wire bit is put on before the region lookup.
    for (auto it = m_route_info->begin_fanout_gids(child); it != m_route_info->end_fanout_gids(child); ++it)
        if (region_of(*it | CDB_RE_WIRE_BIT) != region) return false;
    return true;
}

// Near the root means the node is the root itself or its direct child. The limit by kind wins; the
// die's element description is asked only when the kind gives none. -1 means unlimited.
int TAVRO_DANGLING_WIRES::fanout_limit(int32_t node, unsigned gid) const {
    const CDB_RE_ROUTING& routing = *m_tools.routing;
    const int32_t parent = routing.parent_node(node);
    const bool near_root = parent == CDB_RE_NONE || routing.parent_node(parent) == CDB_RE_NONE;
    const int limit = element_kind_fanout_limit(*m_route_info, m_route_info->get_route_element(gid), near_root);
    if (limit != -1 || m_tools.die == nullptr) return limit;
    const DEV_ELEMENT_DESC* desc = m_tools.die->get_element_desc(gid);
    return desc && desc->is_valid_int_enum(ELEMENT_DESC_FANOUT_LIMIT) ? desc->get_int_data(ELEMENT_DESC_FANOUT_LIMIT) : -1;
}

// The index of the last candidate to attach; `dropped` when a wire of a fixed partition makes the
// failure unfixable.
int TAVRO_DANGLING_WIRES::last_candidate_to_attach(std::vector<PTI_DANGLING_RE_DELAY>& candidates,
                                                   TDB_RE_HOP_MANAGER* hops, float slack, bool& dropped) {
    dropped = false;
    const bool debug = m_options.debug;
    const CDB_RE_ROUTING& routing = *m_tools.routing;
    const DYGR_BLACKLISTING* blacklisting =
        m_tools.die ? const_cast<DYGR_DIE_INFO*>(m_tools.die)->get_blacklisting() : nullptr;
    // Stops at the first usable candidate whose delay increases both exceed the violation. With a
    // slack of -50 ps and increases of 20, 40 and 70 ps the result is index 2, and attach then
    // tries candidates 0, 1 and 2.
    for (size_t i = 0; i < candidates.size(); ++i) {
        PTI_DANGLING_RE_DELAY& candidate = candidates[i];
        const unsigned p = hops->get_gid(candidate.parent_hop);
        const unsigned c = candidate.child_gid;
        const auto parent = m_gid_index.find(p);
        // A parent that is not a wire of the indexed routing has no node to hang a child on.
        if (parent == m_gid_index.end()) {
            if (debug) tavro_debug("Parent GID %u is in RUDI region. Skip.", p);
            candidate.child_gid = REJECTED_CHILD_GID;
            continue;
        }
        // Gives up the whole failure, not just this candidate. An earlier candidate that already
        // sufficed has returned before this point.
        if (m_fixed_gids.contains(p) || m_fixed_gids.contains(c)) {
            if (debug) tavro_debug("%s", "This hold failure is not fixable in this partition. Skip.");
            m_flags.clear_all_fixed();
            dropped = true;
            return -1;
        }
        // Left unmarked, because attach repeats the region tests itself.
        if (!regions_match(p, c)) {
            if (debug) tavro_debug("Child GID %u is not in the same region. Skip.", c);
            continue;
        }
        if (m_options.entire_wire_in_region && !entirely_in_region(c)) {
            if (debug) tavro_debug("Child GID %u is not entirely in its region. Skip.", c);
            continue;
        }
        // Has to be marked as rejected: attach does not look at the blacklist again.
        if (blacklisting && blacklisting->is_blacklisted(c)) {
            if (debug) tavro_debug("Child GID %u is blacklisted. Skip.", c);
            candidate.child_gid = REJECTED_CHILD_GID;
            continue;
        }
        const auto child = m_gid_index.find(c);
        // A wire already routed under another parent can't help. One already under this parent may
        // still end the search, though attach won't add it a second time.
        if (child != m_gid_index.end() && routing.parent_node(child->value) != parent->value) continue;
        if (candidate.max_delay_increase > -slack && candidate.min_delay_increase > -slack) return static_cast<int>(i);
    }
    // Not enough delay, yet the whole list is still tried, with the flag cleared. An empty list
    // gives -1, so attach does nothing.
    if (debug) tavro_debug("%s", "Suggested dangling wires are not sufficient fix hold. Trying anyway.");
    m_flags.clear_all_fixed();
    return static_cast<int>(candidates.size()) - 1;
}

// Climbs from the sink's first route node to the root and marks the output port found there as
// changing. Nothing is marked when the sink has no route or the root is not an output port.
void TAVRO_DANGLING_WIRES::mark_source_port(const CDB_ATOM_ITERM* sink) {
    const CDB_RE_ROUTING& routing = *m_tools.routing;
    int32_t node = routing.get_first_iterm_route_id(sink);
    if (node == CDB_RE_NONE) return;
    for (int32_t up = routing.parent_node(node); up != CDB_RE_NONE; up = routing.parent_node(up)) node = up;
    const int32_t element = routing.nodes[static_cast<size_t>(node)].value;
    if (!cdb_re_is_port_element(element)) return;
    const CDB_RE_PORT_INFO& port = routing.port_info[static_cast<size_t>(element)];
    if (port.kind == CDB_RE_PORT_KIND::OUTPUT)
        m_tools.routing_changes->mark_oterm_with_changing_routing(static_cast<const CDB_ATOM_OTERM*>(port.terminal));
}

// Tries candidates 0 to `last` and returns how many wires were really added, which may be fewer.
// Each addition updates the routing tree, the partition's wire set, the changed sources and the
// gid index together.
int TAVRO_DANGLING_WIRES::attach(const TAVRO_HOLD_FAILURE& failure, int last, TDB_RE_HOP_MANAGER* hops,
                                 KHD_PARTITION* partition) {
    CDB_ATOM_ITERM* sink = failure.edge->get_iterm();
    int attached = 0;
    for (int i = 0; i <= last; ++i) {
        const PTI_DANGLING_RE_DELAY& candidate = failure.candidates[static_cast<size_t>(i)];
        const unsigned p = hops->get_gid(candidate.parent_hop);
        const unsigned c = candidate.child_gid;
        // The index also holds wires added for earlier failures, so no wire is attached twice.
        if (c == REJECTED_CHILD_GID || m_gid_index.contains(c) || !regions_match(p, c)) continue;
        if (m_options.entire_wire_in_region && !entirely_in_region(c)) continue;
        const auto parent = m_gid_index.find(p);
        if (parent == m_gid_index.end()) continue;
        const int32_t parent_node = parent->value;
        const int limit = fanout_limit(parent_node, p);
        // Children are counted afresh for each candidate, so wires just attached use up the limit:
        // with a limit of 5, a parent with 4 children takes one more and then refuses.
        if (limit != -1 && routing_child_count(*m_tools.routing, parent_node) >= limit) {
            if (m_options.debug) tavro_debug("Seeing fanout limit of %d for node id %u", limit, static_cast<unsigned>(parent_node));
            continue;
        }
        if (sink == nullptr) tavro_internal_error("edge_iterm", TAVRO_PARASITICS_SOURCE, __LINE__);
        mark_source_port(sink);
        const int32_t node = m_tools.modifier->append_child(parent_node, static_cast<uint32_t>(m_route_info->get_node_id(0, c)));
        ++attached;
        // at() relies on apply having checked that this partition has a wire set.
        m_wires.at(partition->get_id()).gids.insert(c);
        CDB_ATOM_OTERM* source = sink->get_source(CDB_TRAVERSE_HIERARCHY);
        // The set filters repeats while the vector keeps the sources in the order they were first
        // changed.
        if (m_changed_source_set.insert(source).second) m_changed_sources.push_back(source);
        // From here on the wire counts as routed: it can't be added again, and a later failure may
        // use it as a parent.
        m_gid_index.insert(c, node);
    }
    return attached;
}

// Works through the failures and returns the number of wires added. Sorting by edge id makes the
// outcome independent of the caller's order, which matters because a wire taken for one failure is
// gone for the next.
int TAVRO_DANGLING_WIRES::apply(std::vector<TAVRO_HOLD_FAILURE>& failures, TDB_RE_HOP_MANAGER* hops) {
    std::sort(failures.begin(), failures.end(),
              [](const TAVRO_HOLD_FAILURE& a, const TAVRO_HOLD_FAILURE& b) { return a.edge->get_id() < b.edge->get_id(); });
    int wires = 0;
    if (m_route_info == nullptr && !failures.empty()) {  // no routing graph to take wires from
        m_flags.clear_all_fixed();
        return 0;
    }
    for (TAVRO_HOLD_FAILURE& failure : failures) {
        const CDB_ATOM_ITERM* sink = failure.edge->get_iterm();
        const CDB_ATOM_OTERM* source = sink->get_source(CDB_TRAVERSE_HIERARCHY);
        const float slack = tavro_slack_seconds(failure.edge->get_slack());
        if (m_options.debug)
            tavro_debug("Fixing hold slack of %g at iterm node id = %u with source node id = %u...", slack,
                        sink->get_my_node()->get_id(), source ? source->get_my_node()->get_id() : 0u);
        bool known = false;
        KHD_PARTITION* partition = partition_of(sink, known);
        // The common ancestor may itself have no netlist and so no wire set; such a failure can't
        // be handled here.
        if (!known || partition == nullptr || m_wires.count(partition->get_id()) == 0) {
            m_flags.clear_all_fixed();
            continue;
        }
        if (!partition->get_netlist()->is_modifiable()) {
            if (m_options.debug) tavro_debug("%s", "This hold failure is not fixable by PR requirement. Skip.");
            m_flags.clear_all_fixed();
            continue;
        }
        bool dropped = false;
        const int last = last_candidate_to_attach(failure.candidates, hops, slack, dropped);
        // The flag was already cleared where the failure was dropped.
        if (dropped) continue;
        const int attached = attach(failure, last, hops, partition);
        if (m_options.debug) tavro_debug("Added %d wires to fix this failure.", attached);
        wires += attached;
    }
    return wires;
}

// Gives a partition an empty routing model beside its netlist model, in the same state that
// update_partition_models reads. Returns false if the model can't be allocated.
bool TAVRO_DANGLING_WIRES::add_routing_model(KHD_PARTITION* partition) {
    KDB_STATE& state = partition->get_state(KHD_PARTITION::s_unspecified)->get_kdb_state();
    auto* model = new (std::nothrow) CDB_ROUTING_MODEL(
        {new CDB_ROUTING_MODEL::FOREST, new CDB_ROUTING_MODEL::FOREST, new CDB_ROUTING_MODEL::FOREST});
    if (model == nullptr) {
        hold_fix_continuing_error("re_model", __LINE__);
        return false;
    }
    model->set_netlist(partition->get_netlist());
    model->set_routing(new CDB_RE_ROUTING);
    KDB_MODEL* netlist_model = state.get_model("netlist");
    if (netlist_model == nullptr) tavro_internal_error("model", TAVRO_PARASITICS_SOURCE, __LINE__);
    CDB_ATOM_KDB_MODEL* nm = cast_to_cdb_atom_kdb_model(netlist_model);
    if (nm == nullptr) tavro_internal_error("nm", TAVRO_PARASITICS_SOURCE, __LINE__);
    // The path is the netlist model's with just the model part changed, which keeps both under the
    // same partition and state.
    KDB_PATH path(nm->get_path());
    path.set_component(KDB_PATH::MODEL, "routing");
    model->set_path(path);
    state.add_model(model);
    return true;
}

// Appends to the models' lists and leaves the collected sets as they are, so a second call would
// list the wires twice. Returns false on the first partition that fails; those handled before it
// keep their update.
bool TAVRO_DANGLING_WIRES::update_partition_models() {
    for (auto& [id, wires] : m_wires) {
        KHD_PARTITION* partition = wires.partition;
        // A partition that can't be modified must have collected no wires; apply ensures this by
        // skipping its failures.
        if (!partition->get_netlist()->is_modifiable()) {
            if (wires.gids.empty()) continue;
            hold_fix_continuing_error("dangling_wires.size() == 0", __LINE__);
            return false;
        }
        // Runs for a modifiable partition without routing even when no wire was collected for it.
        if (!partition->has_routing() && !add_routing_model(partition)) return false;
        auto* model = dynamic_cast<CDB_ROUTING_MODEL*>(
            partition->get_state(KHD_PARTITION::s_unspecified)->get_kdb_state().get_model("routing"));
        if (model == nullptr) continue;
        std::vector<uint32_t>& dangling = model->get_dangling_wires();
        // Stored as node ids, the same conversion attach uses. With a null routing graph the sets
        // are empty, so it is not dereferenced.
        for (unsigned gid : wires.gids) dangling.push_back(static_cast<uint32_t>(m_route_info->get_node_id(0, gid)));
    }
    return true;
}
