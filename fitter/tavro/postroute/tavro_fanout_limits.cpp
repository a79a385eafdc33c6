/*
 * Compares how many children each routing wire drives with the fanout limit of its element kind
 * and reports the wires above it. The search builds a table of limits by kind and a cheap upper
 * bound of children per node, and makes the exact count in the graph view only where the bound
 * exceeds the limit. The check prints what the search found, then raises an internal error or
 * returns false as its caller chose. Switching on the vpr_fanout_limit_loading setting makes the
 * search return an empty list, which the check takes as a pass.
 */
#include "postroute/tavro_fanout_limits.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_mgr.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dsym.h"
#include "ddb/ddb_dygr.h"
#include "dygr_route_objects_sys.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "ktl_hash_lite.h"
#include "postroute/tavro_routing_graph_view.h"
#include "rudi/tavro_rudi.h"

#include <algorithm>
#include <climits>

namespace {

using LIMIT_TABLE = KTL_HASH_LITE<uint16_t, int>;

constexpr int FANOUT_LIMIT_DATUM = DEV_ELEMENT_DESC_INT_FANOUT_LIMIT;
constexpr int CORE_FABRIC_GRAPH = DYGR_GRAPH_TYPE_CRF;
// The family whose LAB routing blocks and short wires have limits of their own.
constexpr DEV_FAMILY_ENUM OVERRIDE_FAMILY = DEV_FAMILY_HALVIK;
constexpr DEV_ELEMENT_ENUM LAB_ROUTING_BLOCK = DEV_ELEMENT_LAB_RE;
constexpr DEV_ELEMENT_ENUM SHORT_WIRE = DEV_ELEMENT_WIRE_SHORT;
constexpr int LAB_ROUTING_BLOCK_SOURCE_LIMIT = 5;
constexpr int SHORT_WIRE_OFF_LAB_LIMIT = 1;

// Each kind's limit; a later descriptor of a kind replaces an earlier one.
LIMIT_TABLE limit_table(const DEV_BASIC_INFO& basic) {
    LIMIT_TABLE table;
    for (const DEV_ELEMENT_DESC& desc : basic.get_element_descs()) {
        // A kind without this datum gets no table entry, and the search later skips its nodes,
        // even where a family override would name that kind.
        if (!desc.is_valid_int_enum(FANOUT_LIMIT_DATUM)) continue;
        const int limit = desc.get_int_data(FANOUT_LIMIT_DATUM);
        // The key is narrowed to 16 bits here, and the lookup in the search must use the same cast
        // to find it.
        auto [entry, inserted] = table.insert(static_cast<uint16_t>(desc.get_element_enum()), limit);
        // An insert for a kind already present leaves the old value, so it is overwritten by hand.
        if (!inserted) entry->value = limit;
    }
    return table;
}

// The lowest limit any element may get.
int lowest_limit(const LIMIT_TABLE& limits, bool family_overrides) {
    // Device limits of 4 and 10 give 4, or 1 when the family overrides apply. With no limits and
    // no overrides the result stays INT_MAX, and the search then rejects each node at its first
    // test.
    int lowest = family_overrides ? std::min(LAB_ROUTING_BLOCK_SOURCE_LIMIT, SHORT_WIRE_OFF_LAB_LIMIT) : INT_MAX;
    for (const auto& entry : limits) lowest = std::min(lowest, entry.value);
    return lowest;
}

// Whether any real fanout of the element is a LAB routing block.
bool drives_lab_routing_block(const DYGR_ROUTE_INFO& route_info, uint32_t node_id) {
    const DYGR_ROUTE_GRAPH& graph = *route_info.get_route_graph(0);
    const int fanout_kind = DYGR_SINGLETON_MANAGER<DYGR_ROUTE_INFO>::get_mode();
    // Looks at the fanouts the device offers, not at those the current routing uses, and stops at
    // the first match.
    for (const DEV_GID fanout : dygr_real_fanouts(graph, node_id, fanout_kind)) {
        const DYGR_ROUTE_ELEMENT* target = graph.get_dygr_route_element(dygr_node_of_gid(fanout));
        if (target && target->get_element_enum() == LAB_ROUTING_BLOCK) return true;
    }
    return false;
}

// Each node's children in the routing's skip view. A node's view children are among them, so a
// node with no more of those than its limit cannot break it and needs no device edge looked up.
std::vector<int32_t> skip_view_children(const CDB_RE_ROUTING& routing) {
    std::vector<int32_t> children(routing.nodes.size(), 0);
    for (int32_t node = 0; node < routing.route_ids_end(); ++node) {
        // Free and marked nodes are not counted as children of their parent.
        if (routing.is_free(node) || routing.is_marked(node)) continue;
        // A root has no parent to credit. The others add one to the parent's slot, so one pass
        // over the nodes fills all the counts.
        if (const int32_t parent = routing.parent_node(node); parent != CDB_RE_NONE) ++children[size_t(parent)];
    }
    return children;
}

int view_children(const TAVRO_ROUTING_GRAPH_VIEW& view, int32_t node) {
    const CDB_RE_ROUTING& routing = view.routing();
    int count = 0;
    // Walks the routing's sibling list but counts only children that the view accepts, so the
    // result can be lower than the bound for the same node.
    for (int32_t child = routing.first_child_node(node); child != CDB_RE_NONE; child = routing.next_sibling_node(child))
        count += view.is_view_child(node, child) ? 1 : 0;
    return count;
}

bool has_view_parent(const TAVRO_ROUTING_GRAPH_VIEW& view, int32_t node) { return view.parent(node) != CDB_RE_NONE; }

// The family's own limit for the element, or the device's.
int adjusted_limit(const TAVRO_ROUTING_GRAPH_VIEW& view, const DYGR_ROUTE_INFO& route_info, int32_t node, uint32_t node_id,
                   DEV_ELEMENT_ENUM kind, int device_limit) {
    // An override replaces the device limit instead of tightening it: a block without a view
    // parent gets 5 whether the device says 3 or 10. With a view parent it keeps the device's
    // figure.
    if (kind == LAB_ROUTING_BLOCK && !has_view_parent(view, node)) return LAB_ROUTING_BLOCK_SOURCE_LIMIT;
    // One LAB routing block among the possible fanouts is enough for a short wire to keep the
    // device limit; otherwise it may drive a single child.
    if (kind == SHORT_WIRE && !drives_lab_routing_block(route_info, node_id)) return SHORT_WIRE_OFF_LAB_LIMIT;
    return device_limit;
}

}  // namespace

std::vector<FANOUT_LIMIT_VIOLATION> tavro_find_fanout_limit_violations(FITCC_ENV* env) {
    std::vector<FANOUT_LIMIT_VIOLATION> violations;
    if (cfg_is_on("vpr_fanout_limit_loading")) return violations;
    const CDB_RE_ROUTING* routing = env->get_chip_db_entry()->get_routing();
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_BASIC_INFO& basic = *device->get_basic_info();
    // The current device's routing graph: the routing need not carry one of its own.
    const DYGR_ROUTE_INFO& route_info = *device->get_die_info()->get_dygr_die_info()->get_route_info();
    const LIMIT_TABLE limits = limit_table(basic);
    const bool family_overrides = basic.get_family_enum() == OVERRIDE_FAMILY;
    const int lowest = lowest_limit(limits, family_overrides);
    const TAVRO_ROUTING_GRAPH_VIEW view(routing, &route_info, CORE_FABRIC_GRAPH);
    const std::vector<int32_t> bounds = skip_view_children(*routing);

    for (const int32_t node : cdb_re_routing_live_node_range(*routing)) {
        const int bound = bounds[size_t(node)];
        // Rejects most cheaply first: a node whose bound does not exceed the lowest limit cannot
        // violate its own, whatever its kind. Elements that are not wires are left out as well.
        if (bound <= lowest || !cdb_re_is_wire_element(routing->nodes[node].value)) continue;
        // Clearing the wire bit leaves the node number that the route graph lookups expect.
        const uint32_t node_id = static_cast<uint32_t>(routing->nodes[node].value) & ~CDB_RE_WIRE_BIT;
        const DEV_GID gid = route_info.get_global_id(0, node_id);
        if (gid == DEV_ILLEGAL_GLOBAL_ID) continue;
        const DYGR_ROUTE_ELEMENT* element = route_info.get_route_element(gid);
        if (!element) continue;
        const DEV_ELEMENT_ENUM kind = element->get_element_enum();
        const auto limit_entry = limits.find(static_cast<uint16_t>(kind));
        // No limit is known for this kind, so there is nothing to compare with.
        if (limit_entry == limits.end()) continue;
        const int limit = family_overrides ? adjusted_limit(view, route_info, node, node_id, kind, limit_entry->value)
                                           : limit_entry->value;
        // The bound is never below the exact count, so this test loses no violation. A bound of 6
        // passes a lowest limit of 1, but under a limit of 10 the node is dropped here without an
        // exact count.
        if (bound <= limit) continue;
        const int used = view_children(view, node);
        // With a limit of 0 or more, exceeding it already means at least one view child. The test
        // matters for a negative limit, where a node with neither children nor parent in the view
        // would otherwise be reported.
        const bool in_view = used > 0 || has_view_parent(view, node);
        if (used > limit && in_view) violations.push_back({gid, static_cast<uint16_t>(kind), limit, used});
    }
    return violations;
}

bool tavro_print_fanout_violation(uint32_t gid, int used, int limit, const char* element_kind_name) {
    // The finished text goes through "%s", so a percent sign in it is not read as a format.
    return tavro_debug_printf(MSG_D_LEVEL_2, "%s",
                              tavro_format("    offending DEV_GID %u has %d/%d fanout used (element_enum=%s)", gid,
                                           used, limit, element_kind_name)
                                  .c_str());
}

bool tavro_check_fanout_limits(FITCC_ENV* env, bool assert_on_violation) {
    // Answers true without searching, so true does not prove that the limits were compared.
    if (tavro_rudi_active()) return true;
    const std::vector<FANOUT_LIMIT_VIOLATION> violations = tavro_find_fanout_limit_violations(env);
    if (violations.empty()) return true;
    tavro_debug_text("=== FANOUT LIMIT VIOLATION(S) FOUND ===");
    for (const FANOUT_LIMIT_VIOLATION& violation : violations) {
        const int kind = violation.element_kind;
        // Accepts kinds from 1 up to one below the generic value, and tests this before the kind
        // is turned into a symbol.
        if (kind <= 0 || kind >= dsym_get_generic_dev_element_enum()) {
            tavro_internal_error(tavro_format("Invalid element %d", kind).c_str(), "h/dsym_dev_element_enum_sys", 3658);
        }
        const KSYM name = dsym_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(kind));
        tavro_print_fanout_violation(violation.gid, violation.used, violation.limit, name.cname());
    }
    // Placed after the loop so that the whole list is in the debug output before the error is
    // raised.
    if (assert_on_violation) {
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "Fanout limits violated. See debug output for details.");
    }
    tavro_debug_text("Fanout limit violations found, but I will not assert.");
    return false;
}
