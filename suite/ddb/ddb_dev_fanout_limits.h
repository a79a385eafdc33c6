#pragma once
// Fanout limits of routing elements: how many core-fabric elements one element may drive in a
// net's routing tree.
//
// Every family's devices give a limit per element kind (datum 21 of the element descriptions).
// Some families describe two more limits of a kind, which replace it where they apply: one for an
// element that starts a core-fabric tree (nothing in the fabric drives it in that tree, datum 22)
// and one for an element none of whose fanouts is a LAB routing block (datum 23). The device
// generator gives each device its family's data; DYGR_FANOUT_LIMITS answers for one element.
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dygr_route_graph.h"

#include <climits>
#include <cstdint>
#include <vector>

// Adds the limits the base family describes beyond the element catalogue to the kind's description.
void dev_add_family_fanout_limits(DEV_FAMILY_ENUM base_family, DEV_ELEMENT_DESC& desc);

class DYGR_FANOUT_LIMITS {
public:
    static constexpr int NO_LIMIT = INT_MAX;

    // Later descriptions of a kind replace earlier ones.
    DYGR_FANOUT_LIMITS(const DYGR_ROUTE_GRAPH& graph, const std::vector<DEV_ELEMENT_DESC>& descs);

    // The limit of the element (a node id): `starts_fabric_tree` when no core-fabric edge of the
    // tree leads into it. NO_LIMIT for a kind without a limit.
    int limit(uint32_t node, bool starts_fabric_tree) const;
    // The same for an element of the kind, by whether the element drives a LAB routing block,
    // which only a kind that depends_on_lab_fanout reads.
    int limit_of_kind(int kind, bool starts_fabric_tree, bool drives_lab_routing_block) const;
    bool depends_on_lab_fanout(int kind) const;
    // Whether any of the element's real fanouts is a LAB routing block.
    bool drives_lab_routing_block(const DYGR_ROUTE_ELEMENT& element) const;

private:
    struct KIND_LIMITS {
        int any_position = NO_LIMIT;
        int tree_start = NO_LIMIT;
        int off_lab = NO_LIMIT;
    };
    static bool is_known_kind(int kind) { return kind > DEV_ELEMENT_INVALID && kind < DEV_ELEMENT_GENERIC; }

    const DYGR_ROUTE_GRAPH* m_graph;
    std::vector<KIND_LIMITS> m_kinds;  // by element kind
};
