#pragma once
// Writes routed paths into a routing through its modifier. A path hangs below the node of its
// source terminal (made when the terminal has none), sharing the nodes the tree already has for
// its first elements, and ends in a node of its sink terminal below its last element.
#include "db/db_cdb_re_modifier.h"

#include <cstdint>
#include <vector>

class ROUTE_WRITER {
public:
    explicit ROUTE_WRITER(CDB_RE_ROUTING_MODIFIER& modifier, CDB_RE_ROUTING& routing)
        : m_modifier(modifier), m_routing(routing) {}

    // Path elements are node ids, from the first element below the source to the sink's element.
    void write(const CDB_ATOM_OTERM* source, const std::vector<uint32_t>& path, const CDB_ATOM_ITERM* sink);

    // Removes the sink's path up to the first node that still leads elsewhere.
    void erase_sink(const CDB_ATOM_ITERM* sink);

private:
    int32_t source_node(const CDB_ATOM_OTERM* source);
    int32_t child_with(int32_t parent, int32_t element) const;

    CDB_RE_ROUTING_MODIFIER& m_modifier;
    CDB_RE_ROUTING& m_routing;
};
