#pragma once
// Cutting a partition's reduced state down to its keep set, and the routing that the reduced
// design keeps. The chip routing and the partition's full (DEFAULT) contents are never changed.
#include "rudi/tavro_rudi_expansion.h"

#include <cstdint>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_RE_ROUTING;
class CDB_RE_ROUTING_MODIFIER;
class DYGR_ROUTE_INFO;
class KDB_STATE;

// The routing-element words (as unsigned numbers) of the wires that the reduced design keeps.
using RUDI_ROUTING_TO_KEEP = KTL_HASH_SET_LITE<uint32_t>;
// Input terminals whose connection is cut by the reduction.
using RUDI_BOUNDARY_ITERMS = KTL_HASH_SET_LITE<CDB_ATOM_ITERM*>;

// Atoms a filter took out of their netlist, deleted when the holder goes. Reducing several
// partitions in a row with one holder frees the removed atoms together at the end, so that the
// copies made for the later partitions do not fill the holes the earlier ones left.
class RUDI_RETIRED_ATOMS {
public:
    RUDI_RETIRED_ATOMS() = default;
    ~RUDI_RETIRED_ATOMS();
    RUDI_RETIRED_ATOMS(const RUDI_RETIRED_ATOMS&) = delete;
    RUDI_RETIRED_ATOMS& operator=(const RUDI_RETIRED_ATOMS&) = delete;
    void take(const std::vector<CDB_ATOM_NODE*>& atoms) { m_atoms.insert(m_atoms.end(), atoms.begin(), atoms.end()); }

private:
    std::vector<CDB_ATOM_NODE*> m_atoms;
};

// ---- Netlist and state (tavro_rudi_filter.cpp) -------------------------------------------------
// The target holds exactly the atoms of the netlist (its own atoms) whose ids are ids of the
// source's atoms; its reasons are cleared. A null netlist stops ("netlist").
void copy_keep_set_by_id(RUDI_NODE_SET& target, const RUDI_NODE_SET& source, CDB_ATOM_NETLIST* netlist);
// Filters the state's routing, then its netlist, down to the keep set (atoms of that netlist).
void filter_state(KHD_PARTITION* partition, KDB_STATE& state, RUDI_NODE_SET& keep_set,
                  const RUDI_ROUTING_TO_KEEP& routing_to_keep, RUDI_RETIRED_ATOMS* retired = nullptr);
// Deletes the atoms outside the keep set except ports and blackboxes, which stay without any
// connection; every boundary terminal is disconnected with the state its port type asks for.
// A null boundary terminal is reported and the netlist keeps every atom and connection. With a
// holder, the removed atoms (out of the netlist, traits reset) go to it instead of being deleted.
void filter_netlist(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set, RUDI_BOUNDARY_ITERMS& boundary_iterms,
                    RUDI_RETIRED_ATOMS* retired = nullptr);

// ---- Routing to keep (tavro_rudi_routing_keep.cpp) ---------------------------------------------
// On a scratch copy of the chip routing: removes the nets and connections that the reduced design
// no longer has, prunes the branches left dangling and inserts the wires that remain.
// `keep_sets` by partition id (null: not blackboxed); the chosen partitions are not consulted.
void determine_routing_to_keep(const RUDI_PARTITION_SET& rudi_partitions, const RUDI_KEEP_SETS& keep_sets,
                               RUDI_ROUTING_TO_KEEP& routing_to_keep);
// Free, or one of a marked pair: no walk visits the node.
bool rudi_node_is_gone(const CDB_RE_ROUTING& routing, int32_t node);
// Prunes the branch of every sink node of the input terminal.
void erase_connection_routing(const CDB_ATOM_ITERM* iterm, CDB_RE_ROUTING& routing, CDB_RE_ROUTING_MODIFIER& modifier,
                              const DYGR_ROUTE_INFO* route_info);
// Erases the unbranched chain that ends at the node: up to the first node with a sibling, or up
// to (not including) a row-clock or spine wire; the whole tree when it reaches the root.
void prune_dangling_branch(int32_t node, CDB_RE_ROUTING& routing, CDB_RE_ROUTING_MODIFIER& modifier,
                           const DYGR_ROUTE_INFO* route_info);

// ---- Routing filter (tavro_rudi_routing_filter.cpp) --------------------------------------------
// Reduces the state's "routing" model (none: nothing happens): the nets of atoms outside the keep
// set, wires not to keep and trees left without children are erased; afterwards the routing is
// detached from the netlist.
void rudi_filter_routing(KHD_PARTITION* partition, KDB_STATE& state, CDB_ATOM_NETLIST* netlist,
                         const RUDI_NODE_SET& keep_set, const RUDI_ROUTING_TO_KEEP& routing_to_keep);
