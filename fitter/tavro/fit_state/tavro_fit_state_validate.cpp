/*
 * Decides whether the indices and links stored in a state can be followed without leaving their
 * lists. The netlist, the constraints, the macros and the routing forest are checked in turn, and
 * the first part that fails ends the check. Both forests, the netlist's hierarchy and the routing
 * one, go through the same walk. The state is not changed, and the answer is a plain yes or no
 * without a reason.
 */
#include "fit_state/tavro_fit_state_validate.h"

#include "ktl_tie_containers.h"

#include <limits>
#include <vector>

namespace {

// Calls f(element) or f(key, value) for every entry of a container, in stored order.
template <typename C, typename F>
void for_each_entry(const C& container, F&& f) {
    KTL::TIE_SEQUENCE_TRAITS<C>::for_each(container, f);
}

// The forest seen through its tie: node slots, each (value, first_child, last_child, prev_sibling,
// next_sibling, parent), then first_root, last_root, free_head and free_count.
template <typename FOREST>
bool forest_is_consistent(const FOREST& forest) {
    const auto& [nodes, first_root, last_root, free_head, free_count] = KTL::tie_members(forest);
    // Links are ints, so a longer list could not be addressed and the cast below would overflow.
    if (nodes.size() > size_t(std::numeric_limits<int>::max())) return false;
    const int count = int(nodes.size());
    // -1 is the one value outside the list that a link may have; it means no slot.
    auto in_list = [&](int link) { return link >= -1 && link < count; };
    if (!in_list(first_root) || !in_list(last_root) || !in_list(free_head) || free_count < 0 || free_count > count)
        return false;
    // All links are checked for range before the first one is followed, as the walks below index
    // the node list with them directly.
    for (const auto& node : nodes) {
        const auto& [value, first_child, last_child, prev_sibling, next_sibling, parent] = KTL::tie_members(node);
        if (!in_list(first_child) || !in_list(last_child) || !in_list(prev_sibling) || !in_list(next_sibling) ||
            !in_list(parent))
            return false;
    }
    // Shared by the walk over the trees and the one over the free list. A slot met twice, through
    // a cycle, a second parent or being both live and free, is refused, which also guarantees that
    // the walks end.
    std::vector<bool> seen(size_t(count), false);
    auto visit = [&](int slot) {
        if (slot < 0 || seen[size_t(slot)]) return false;
        seen[size_t(slot)] = true;
        return true;
    };
    // Sibling chains still to walk: (first, last, parent).
    struct CHAIN {
        int first, last, parent;
    };
    // The roots are treated as the children of a parent -1, so one loop covers them and all deeper
    // levels.
    std::vector<CHAIN> chains{{first_root, last_root, -1}};
    int live = 0;
    while (!chains.empty()) {
        // A copy, because the push_back below may move the vector's storage.
        const CHAIN chain = chains.back();
        chains.pop_back();
        int previous = -1;
        for (int slot = chain.first; slot != -1;) {
            if (!visit(slot)) return false;
            ++live;
            const auto& [value, first_child, last_child, prev_sibling, next_sibling, parent] =
                KTL::tie_members(nodes[size_t(slot)]);
            if (parent != chain.parent || prev_sibling != previous) return false;
            // A slot without children adds a chain from -1, which passes only if its last_child is
            // -1 too.
            chains.push_back({first_child, last_child, slot});
            previous = slot;
            slot = next_sibling;
        }
        if (previous != chain.last) return false;
    }
    int free = 0;
    // Free slots are chained through member 4 of the node tie, next_sibling.
    for (int slot = free_head; slot != -1; slot = std::get<4>(KTL::tie_members(nodes[size_t(slot)]))) {
        if (!visit(slot)) return false;
        ++free;
    }
    // Since no slot is counted twice, the sum proves that none is left over: of 5 slots, 3 live
    // and 2 free pass, while 3 live and 1 free mean that one is unreachable.
    return free == free_count && live + free == count;
}

bool netlist_is_consistent(const FIT::NETLIST& netlist) {
    const std::vector<FIT::NODE_DATA>& node_data = netlist.graph.node_data;
    auto known = [&](FIT::NODE_ID node) { return node.value < node_data.size(); };
    bool ok = true;
    // A listed node indexes the type list as well as the graph's node data, so its id must fit
    // both.
    for (FIT::NODE_ID node : netlist.nodes) ok = ok && known(node) && node.value < netlist.types.size();
    for (const FIT::NODE_DATA& data : node_data) {
        for (const FIT::ITERM& sink : data.fanout) ok = ok && known(sink.node);
        for (const auto& [port, driver] : data.fanin) ok = ok && known(driver.node);
    }
    for_each_entry(netlist.graph.oterm_fanout, [&](const FIT::OTERM& term, const std::pair<uint32_t, uint32_t>& range) {
        // known must come before the access to node_data, which it guards. The end of the range
        // may equal the fanout size: with 5 sinks, (2, 5) passes and (2, 6) does not.
        ok = ok && known(term.node) && range.first <= range.second &&
             range.second <= node_data[term.node.value].fanout.size();
    });
    for_each_entry(netlist.graph.oterm_fanin, [&](const FIT::ITERM& sink, const FIT::OTERM& driver) {
        ok = ok && known(sink.node) && known(driver.node);
    });
    for_each_entry(netlist.iterm_data, [&](const FIT::ITERM& sink, const auto&) { ok = ok && known(sink.node); });
    for_each_entry(netlist.global_edges, [&](const FIT::ITERM& sink, const auto&) { ok = ok && known(sink.node); });
    return ok && forest_is_consistent(netlist.hierarchy.forest);
}

bool constraints_are_consistent(const FIT::CONSTRAINTS& constraints) {
    const size_t count = constraints.constraints.size();
    auto names_one = [&](FIT::CONSTRAINT_ID id) { return id.value >= 0 && size_t(id.value) < count; };
    // A node's entry may be -1 for no constraint, whereas the ids inside lists must name an
    // existing one.
    auto names_one_or_none = [&](FIT::CONSTRAINT_ID id) { return id.value == -1 || names_one(id); };
    // The node lists may be fewer than the constraints, but not more.
    bool ok = constraints.constraint_to_nodes.size() <= count;
    auto all_named = [&](const FIT::CONSTRAINT_ID_LIST& ids) {
        for (FIT::CONSTRAINT_ID id : ids) ok = ok && names_one(id);
    };
    for (const FIT::CONSTRAINT_DATA& data : constraints.constraints) all_named(data.sources);
    for (FIT::CONSTRAINT_ID id : constraints.node_to_constraint) ok = ok && names_one_or_none(id);
    for_each_entry(constraints.region_to_constraints, [&](const auto&, const FIT::CONSTRAINT_ID_LIST& ids) { all_named(ids); });
    for_each_entry(constraints.exact_to_constraint, [&](const auto&, const FIT::CONSTRAINT_ID_LIST& ids) { all_named(ids); });
    return ok;
}

bool macros_are_consistent(const FIT::MACROS& macros) {
    bool ok = true;
    for (const std::optional<FIT::MACROS::MACRO_DATA>& macro : macros.macros) {
        if (!macro) continue;
        const int64_t head = macro->head_idx.value;
        // Offsets run parallel to the nodes. The head is an index into them or -1, so a macro
        // without nodes passes only with -1.
        ok = ok && macro->offsets.size() == macro->nodes.size() && head >= -1 && head < int64_t(macro->nodes.size());
    }
    for (FIT::MACRO_ID id : macros.macro_for_node) ok = ok && id.value >= -1 && int64_t(id.value) < int64_t(macros.macros.size());
    return ok;
}

}  // namespace

bool tavro_fit_state_is_consistent(const FIT::STATE& state) {
    return netlist_is_consistent(state.netlist) && constraints_are_consistent(state.constraints) &&
           macros_are_consistent(state.macros) && forest_is_consistent(state.routing.forest);
}
