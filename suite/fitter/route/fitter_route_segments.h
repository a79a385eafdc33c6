#pragma once
// The existing routing of a chip read as segments: the tree below each output-terminal node (a
// net's root, or a register's output hanging below its data input) down to its input-terminal
// nodes. Virtual nodes pass through; a tree without an output terminal at its root is a segment
// without a source, whose elements are taken all the same.
#include "db/db_cdb_re.h"
#include "fitter/route/fitter_route_core.h"

#include <cstdint>
#include <functional>
#include <vector>

struct ROUTE_SEGMENT {
    const CDB_ATOM_OTERM* source = nullptr;
    int32_t root = CDB_RE_NONE;  // the routing node at its top
    // Routing elements (node ids) with their parent's index in this list, parents first (-1:
    // directly below the output terminal).
    std::vector<ROUTE_TREE_NODE> elements;
    std::vector<int32_t> routing_nodes;           // per element: its node in the routing
    std::vector<int32_t> element_parent_of_sink;  // per sink: index of the element above it (-1 none)
    std::vector<const CDB_ATOM_ITERM*> sinks;
};

std::vector<ROUTE_SEGMENT> read_route_segments(const CDB_RE_ROUTING& routing);

// The registers whose output tree hangs below their data input (a marked pair of nodes).
std::vector<const CDB_ATOM_NODE*> merged_registers(const CDB_RE_ROUTING& routing);

// The elements of the segment that still lead to a sink the predicate keeps, parents first.
std::vector<ROUTE_TREE_NODE> kept_elements(const ROUTE_SEGMENT& segment, const std::function<bool(const CDB_ATOM_ITERM*)>& keep);
