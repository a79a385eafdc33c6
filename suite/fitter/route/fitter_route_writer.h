#pragma once
// Writes routed paths into a routing through its modifier. A path hangs below the node of its
// source terminal (made when the terminal has none), sharing the nodes the tree already has for
// its first elements, and ends in a node of its sink terminal below its last element.
#include "db/db_cdb_re_modifier.h"
#include "fitter/route/fitter_route_core.h"

#include <cstdint>
#include <span>
#include <vector>

// One sink of a routed net: its path is its tree element's chain from the tree's root, then the
// tail's elements.
struct ROUTE_WRITTEN_SINK {
    const CDB_ATOM_ITERM* sink = nullptr;
    int32_t tree_index = -1;
    std::span<const uint32_t> tail;
};

class ROUTE_WRITER {
public:
    explicit ROUTE_WRITER(CDB_RE_ROUTING_MODIFIER& modifier, CDB_RE_ROUTING& routing)
        : m_modifier(modifier), m_routing(routing) {}

    // Path elements are node ids, from the first element below the source to the sink's element.
    void write(const CDB_ATOM_OTERM* source, const std::vector<uint32_t>& path, const CDB_ATOM_ITERM* sink);

    // Writes the sinks' paths in their order, as `write` does one by one; a tree element found or
    // written for an earlier sink is not looked for again, so a large tree is written in time
    // linear in its size rather than in the sum of its paths.
    void write_net(const CDB_ATOM_OTERM* source, const std::vector<ROUTE_TREE_NODE>& tree, const std::vector<ROUTE_WRITTEN_SINK>& sinks);

    // Removes the sink's path up to the first node that still leads elsewhere.
    void erase_sink(const CDB_ATOM_ITERM* sink);

private:
    int32_t source_node(const CDB_ATOM_OTERM* source);
    int32_t child_with(int32_t parent, int32_t element) const;
    // The parent's child of that element, appended when it has none.
    int32_t child_for(int32_t parent, uint32_t node);
    // Ends the path at `at` in a node of the sink, unless one is there already.
    void end_in_sink(int32_t at, const CDB_ATOM_ITERM* sink);

    CDB_RE_ROUTING_MODIFIER& m_modifier;
    CDB_RE_ROUTING& m_routing;
};
