/*
 * Searches one corner's timing netlist for hold failures in parallel. The node storage is first
 * cut at used-node ranks, then each task walks its own range and puts every fan-out edge through a
 * chain of checks. Edges that pass get candidate wires from the task's own annotator and join a
 * shared list under the mutex. Failures that are given up on clear the shared all_fixed flag, and
 * passing the cap raises the stop flag that the slices poll.
 */
#include "late_fixes/tavro_parasitics_search.h"

#include "ccl/ccl_thr.h"
#include "db/db_cdb_re.h"
#include "ddb/ddb_dygr.h"
#include "frame/tavro_debug.h"
#include "parallel_hand_off.h"

namespace {

// Holds the mutex for the enclosing scope, so early returns release it too. Copying is deleted
// because a second owner would unlock twice.
class SLICE_MUTEX_LOCK {
public:
    explicit SLICE_MUTEX_LOCK(thr_mutex* mutex) : m_mutex(mutex) { thr_mutex_lock(m_mutex); }
    ~SLICE_MUTEX_LOCK() { thr_mutex_unlock(m_mutex); }
    SLICE_MUTEX_LOCK(const SLICE_MUTEX_LOCK&) = delete;
    SLICE_MUTEX_LOCK& operator=(const SLICE_MUTEX_LOCK&) = delete;

private:
    thr_mutex* m_mutex;
};

// Whether the routing above the first candidate's parent is global clock routing (element kind
// 318). A parent the index does not know is left to the attachment, which rejects it.
bool on_global_clock_routing(const TAVRO_HOLD_SEARCH_CONTEXT& c, TDB_RE_HOP_MANAGER* hops,
                             const PTI_DANGLING_RE_DELAY& first) {
    const auto parent = c.gid_index.find(hops->get_gid(first.parent_hop));
    if (parent == c.gid_index.end()) return false;
    // Climbs from the parent towards the root and stops at the first spine wire. A non-wire
    // element or a wire without a legal GID ends the climb with false, so the wire test must come
    // before the GID lookup.
    for (int32_t node = parent->value; node != CDB_RE_NONE; node = c.routing->parent_node(node)) {
        if (!cdb_re_is_wire_element(c.routing->nodes[static_cast<size_t>(node)].value)) return false;
        const uint32_t gid = c.routing->node_wire_gid(node);
        if (gid == DEV_ILLEGAL_GLOBAL_ID) return false;
        if (c.route_info->get_dev_element_from_gid(gid) == DEV_ELEMENT_SPINE) return true;
    }
    return false;
}

// The checks of one fan-out edge; a failure that may be fixed is appended.
void examine_hold_edge(const TAVRO_HOLD_SEARCH_CONTEXT& c, int slice, const PTI_LOCAL_ROUTING_ANNOTATOR& annotator,
                  TDB_RE_HOP_MANAGER* hops, TDB_EDGE* edge) {
    if (edge == nullptr || (edge->get_flags() & (TDB_EDGE_FLAGGED | TDB_EDGE_CELL)) != 0) return;
    CDB_ATOM_ITERM* iterm = edge->get_iterm();
    const CDB_ATOM_OTERM* source = iterm ? iterm->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    if (source == nullptr) return;
    const TAVRO_PARASITICS_OPTIONS& o = c.options;
    const float slack = tavro_slack_seconds(edge->get_slack());
    // An unset slack converts to -3e38 and so counts as failing here.
    if (!o.force_fixing && !(slack < 0)) return;
    if (o.debug)
        tavro_debug("Thread %d: Fixing hold slack of %g at iterm node id = %u with source node id = %u...", slice, slack,
                    iterm->get_my_node()->get_id(), source->get_my_node()->get_id());
    // Too large a violation is left alone: with the default limit of -200, a slack of -250 is
    // given up while -200 itself is still tried. Forced fixing bypasses the limit.
    if (!o.force_fixing && edge->get_slack() < o.worst_slack_ps) {
        c.flags.clear_all_fixed();
        return;
    }
    if (o.within_partition_only &&
        source->get_my_node()->get_parent_netlist() != iterm->get_my_node()->get_parent_netlist()) {
        if (o.debug) tavro_debug("Thread %d: Not fixing hold violations crossing partitions. Skip.", slice);
        c.flags.clear_all_fixed();
        return;
    }
    if (iterm->is_global()) {
        if (o.debug) tavro_debug("Thread %d: Not fixing hold on global clock routing. Skip.", slice);
        c.flags.clear_all_fixed();
        return;
    }
    TAVRO_HOLD_FAILURE failure{edge, {}};
    annotator.find_dangling_routes_to_increase_iterm_delay(failure.candidates, iterm, -1.0f);
    if (failure.candidates.empty()) {
        if (o.debug) tavro_debug("Thread %d: Found no dangling wire to fix hold. Skip.", slice);
        c.flags.clear_all_fixed();
        return;
    }
    // Only the first candidate is examined; the empty check above guarantees that there is one.
    if (on_global_clock_routing(c, hops, failure.candidates.front())) {
        if (o.debug) tavro_debug("%s", "Not fixing hold on global clock routing. Skip.");
        c.flags.clear_all_fixed();
        return;
    }
    // The lock is taken only for the append and the cap check, so the costly candidate search
    // above runs in parallel.
    SLICE_MUTEX_LOCK lock(c.mutex);
    c.failures.push_back(std::move(failure));
    // The failure that passes the cap stays in the list: with a cap of 400 the 401st raises stop.
    // Other slices may append more before they notice it. A negative cap counts as 0.
    if (c.failures.size() > static_cast<size_t>(std::max(o.max_failures, 0))) {
        if (o.debug) tavro_debug("Thread %d: Exceeded maximum number of failures to fix. Stop parasitics.", slice);
        c.flags.clear_all_fixed();
        c.flags.set_stop();
    }
}

void search_hold_slice(const TAVRO_HOLD_SEARCH_CONTEXT& c, const std::vector<uint32_t>& bounds, const TAVRO_SEARCH_TASK& task) {
    const int slice = task.first;
    TDB_RE_HOP_MANAGER* hops = nullptr;
    {
        // Slices share the netlist, so they fetch the hop manager one at a time; the lock is gone
        // before the walk starts.
        SLICE_MUTEX_LOCK lock(c.mutex);
        hops = c.netlist->get_re_hop_manager();
    }
    const TDB_NETLIST* netlist = c.netlist;
    // The slice number indexes bounds, so it must lie between 0 and slices - 1.
    for (const TDB_NODE& node : paged_array_valid_range(netlist->m_nodes, bounds[slice], bounds[slice + 1])) {
        if (c.flags.stopped()) return;
        for (auto it = node.begin_fanout(netlist), end = node.end_fanout(); it != end; ++it) {
            if (c.flags.stopped()) return;
            examine_hold_edge(c, slice, task.second, hops, *it);
        }
    }
}

}  // namespace

std::vector<uint32_t> tavro_slice_bounds(const TDB_NETLIST& netlist, int slices) {
    using STORAGE = KTL_PAGED_STORAGE<TDB_NODE>;
    const STORAGE& nodes = netlist.m_nodes;
    // The quotient uses storage slots, not used nodes. With 100 slots, 60 of them used, and 4
    // slices, starts are sought at ranks 0, 25, 50 and 75; rank 75 does not exist, so the last
    // slice is empty and the third gets 10 nodes.
    const uint64_t per_slice = slices > 0 ? nodes.count / static_cast<uint64_t>(slices) : 0;
    // Prefilling with the end makes a slice whose start is not found empty.
    std::vector<uint32_t> bounds(static_cast<size_t>(std::max(slices, 0)) + 1, nodes.count);
    const std::vector<uint32_t>& live = netlist.get_live_nodes_per_page();
    size_t next = 0;      // the slice whose start is looked for
    uint64_t before = 0;  // used nodes on the pages before this one
    for (size_t page = 0; page < live.size() && next + 1 < bounds.size(); before += live[page], ++page) {
        // This page holds ranks before to before + live[page] - 1; a start beyond them lets the
        // page be skipped without visiting its nodes.
        if (next * per_slice >= before + live[page]) continue;
        const uint32_t first = static_cast<uint32_t>(page) << STORAGE::PAGE_BITS;
        const auto on_page = paged_array_valid_range(nodes, first, std::min(nodes.count, first + STORAGE::PAGE_SIZE));
        uint64_t rank = before;
        // The inner loop lets several slices start at one node. With fewer slots than slices the
        // quotient is 0, so all starts fall on the first used node and the last slice takes
        // everything.
        for (auto it = on_page.begin(); it != on_page.end() && next + 1 < bounds.size(); ++it, ++rank)
            while (next + 1 < bounds.size() && rank == next * per_slice) bounds[next++] = it.id();
    }
    return bounds;
}

void tavro_search_hold_failures(std::vector<TAVRO_SEARCH_TASK>& tasks, const TAVRO_HOLD_SEARCH_CONTEXT& context) {
    if (context.netlist == nullptr || tasks.empty()) return;
    const std::vector<uint32_t> bounds = tavro_slice_bounds(*context.netlist, context.slices);
    // The call blocks until the tasks finish, which keeps the captured references to the local
    // bounds valid.
    par::parallel_for_each(tasks.begin(), tasks.end(),
                           [&](const TAVRO_SEARCH_TASK& task) { search_hold_slice(context, bounds, task); });
}
