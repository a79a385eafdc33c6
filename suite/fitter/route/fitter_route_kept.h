#pragma once
// What the full route of a chip keeps of the existing routing.
//
// A segment's linked part is what hangs from its source along graph edges. The part is kept
// when it still fits the placement (it starts where the source drives from and each of its sinks
// sits below the sink's own element) and runs through a dedicated chain, or leads into or out of
// a locked register (one the retimer must not touch), or holds an element marked as a hard routing
// constraint, or is driven from a netlist that is not modifiable (a preserved partition's), or,
// when valid routing is kept, whatever it runs through. In a part holding a hard
// element, a sink may also sit one graph edge below its own element (a LEIM above a register's
// data pin): the hop to the sink's element joins the part and is written into the routing. Anything a kept segment holds below a gap that no graph edge
// spans (a virtual node in between) is cut off.
//
// Port translation hangs a periphery input's dedicated chain below a virtual source or a virtual
// sink. Such a tail (elements joined along graph edges into the sink's own element, one of them
// dedicated, below a gap) is kept for its sink: the net is routed to the tail's top, the tail's
// other elements are reserved for it, and the tail is written below the routed path.
#include "fitter/route/fitter_route_segments.h"

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A hard part's hop: the sink's own element, added between the sink and the element above it.
struct ROUTE_KEPT_HOP {
    const CDB_ATOM_ITERM* sink = nullptr;
    uint32_t element = 0;
};

struct ROUTE_KEPT_PART {
    const ROUTE_SEGMENT* segment = nullptr;
    std::vector<ROUTE_TREE_NODE> elements;  // the linked part, parents first
    std::vector<int32_t> cut_nodes;         // routing nodes of the subtrees below its gaps
    std::vector<ROUTE_KEPT_HOP> hops;
};

struct ROUTE_SINK_TAIL {
    std::vector<uint32_t> elements;  // from the top down to the sink's element
};

struct ROUTE_KEPT {
    std::map<const CDB_ATOM_OTERM*, ROUTE_KEPT_PART> parts;
    std::unordered_set<const CDB_ATOM_ITERM*> sinks;  // reached through a kept part
    std::unordered_map<const CDB_ATOM_ITERM*, ROUTE_SINK_TAIL> tails;
};

ROUTE_KEPT route_kept(const ROUTE_DEVICE& device, const std::vector<ROUTE_SEGMENT>& segments, bool keep_valid,
                      const std::set<const CDB_ATOM_NODE*>& locked_registers = {}, const std::set<int32_t>& hard_elements = {});
