/*
 * Adds the fanout limits peculiar to a base family to element descriptions, and turns finished
 * descriptions into a table by kind that answers the limit of a routing node. The constructor
 * copies the values, so the family limits must be added before it runs. The graph is held by
 * pointer and must outlive the object.
 */
#include "ddb/ddb_dev_fanout_limits.h"

namespace {

struct FAMILY_FANOUT_LIMIT {
    DEV_FAMILY_ENUM base_family;
    DEV_ELEMENT_ENUM kind;
    DEV_ELEMENT_DESC_INT_DATA_ENUM datum;
    int limit;
};

// A LAB routing block that starts a tree drives at most five fabric elements, and a short wire
// that reaches no LAB routing block is a plain hop that drives one.
constexpr FAMILY_FANOUT_LIMIT FAMILY_LIMITS[] = {
    {DEV_FAMILY_HALVIK, DEV_ELEMENT_LAB_RE, DEV_ELEMENT_DESC_INT_TREE_START_FANOUT_LIMIT, 5},
    {DEV_FAMILY_HALVIK, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_DESC_INT_OFF_LAB_FANOUT_LIMIT, 1},
};

}  // namespace

void dev_add_family_fanout_limits(DEV_FAMILY_ENUM base_family, DEV_ELEMENT_DESC& desc) {
    // Compares with the base family, so a caller with a derived family such as Verdanev must pass
    // Halvik, or nothing is added.
    for (const FAMILY_FANOUT_LIMIT& row : FAMILY_LIMITS)
        if (row.base_family == base_family && row.kind == desc.get_element_enum()) desc.set_int_data(row.datum, row.limit);
}

DYGR_FANOUT_LIMITS::DYGR_FANOUT_LIMITS(const DYGR_ROUTE_GRAPH& graph, const std::vector<DEV_ELEMENT_DESC>& descs)
    : m_graph(&graph), m_kinds(DEV_ELEMENT_GENERIC) {
    for (const DEV_ELEMENT_DESC& desc : descs) {
        const int kind = desc.get_element_enum();
        if (!is_known_kind(kind)) continue;
        KIND_LIMITS& limits = m_kinds[static_cast<size_t>(kind)];
        const auto read = [&](DEV_ELEMENT_DESC_INT_DATA_ENUM datum, int& into) {
            // A missing datum reads as 0, so copying without this test would replace the field's
            // default with a limit of zero.
            if (desc.is_valid_int_enum(datum)) into = desc.get_int_data(datum);
        };
        read(DEV_ELEMENT_DESC_INT_FANOUT_LIMIT, limits.any_position);
        read(DEV_ELEMENT_DESC_INT_TREE_START_FANOUT_LIMIT, limits.tree_start);
        read(DEV_ELEMENT_DESC_INT_OFF_LAB_FANOUT_LIMIT, limits.off_lab);
    }
}

bool DYGR_FANOUT_LIMITS::drives_lab_routing_block(const DYGR_ROUTE_ELEMENT& element) const {
    for (uint32_t i = 0; i < element.get_fanout_size(); ++i) {
        const DYGR_ROUTE_ELEMENT* target = m_graph->get_dygr_route_element(dygr_node_of_gid(element.get_fanout_incl_purely_redundant_edges(i)));
        // One LAB routing block settles the answer, so the scan stops there; targets that the
        // graph doesn't resolve are skipped.
        if (target && target->get_element_enum() == DEV_ELEMENT_LAB_RE) return true;
    }
    return false;
}

int DYGR_FANOUT_LIMITS::limit(uint32_t node, bool starts_fabric_tree) const {
    const DYGR_ROUTE_ELEMENT* element = m_graph->get_dygr_route_element(node);
    if (!element) return NO_LIMIT;
    const int kind = element->get_element_enum();
    // The fanout is scanned only for kinds with an off-LAB limit. For others the flag passed is
    // false, which limit_of_kind then ignores.
    return limit_of_kind(kind, starts_fabric_tree, depends_on_lab_fanout(kind) && drives_lab_routing_block(*element));
}

bool DYGR_FANOUT_LIMITS::depends_on_lab_fanout(int kind) const {
    return is_known_kind(kind) && m_kinds[static_cast<size_t>(kind)].off_lab != NO_LIMIT;
}

int DYGR_FANOUT_LIMITS::limit_of_kind(int kind, bool starts_fabric_tree, bool drives_lab_routing_block) const {
    if (!is_known_kind(kind)) return NO_LIMIT;
    const KIND_LIMITS& limits = m_kinds[static_cast<size_t>(kind)];
    // The tree-start limit takes precedence over the off-LAB one, so the order of these tests
    // matters. With the Halvik rows, a LAB_RE that starts a tree gets 5, and a WIRE_SHORT that
    // drives no LAB routing block gets 1; otherwise the general limit applies.
    if (starts_fabric_tree && limits.tree_start != NO_LIMIT) return limits.tree_start;
    if (limits.off_lab != NO_LIMIT && !drives_lab_routing_block) return limits.off_lab;
    return limits.any_position;
}
