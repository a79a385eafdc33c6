#pragma once
// The routing a register leaves behind when the engine moves it to a zipi site. The wires its old
// site drove through no longer start where it drives from, so they are released for the router.
// The periphery chains hung below a virtual node (a dedicated tail that port translation or a
// transfer publication put there) stay, directly below the register's output: the router routes
// the register's new site to their tops.
#include <cstdint>

class CDB_ATOM_NODE;
class CDB_RE_ROUTING;
class CDB_RE_ROUTING_MODIFIER;
struct RTM_MOVE;

// The global id of the top wire of the first periphery chain below the register's output, in tree
// order; UINT32_MAX when its output has no tree or the tree no such chain.
uint32_t rtm_output_chain_top(const CDB_RE_ROUTING& routing, const CDB_ATOM_NODE* reg);

// Erases the wires of the register's output trees above their virtual nodes and hangs the
// subtrees of those nodes directly below the outputs. Sinks reached without a virtual node go
// with their wires (the router routes them anew), and an output left without a subtree loses its
// tree. An output without a tree is left alone.
void rtm_release_output_routing(CDB_RE_ROUTING_MODIFIER& modifier, const CDB_ATOM_NODE* reg);

// Before a register move: erases the routing of every connection the move changes, so that no
// routing names a terminal the move reconnects or deletes: the leaves of the moved LUT inputs, the
// LUT output's net, and the input leaves and output net of each register whose output the move
// takes over whole. The sources' nets keep the rest of their trees (a pin's dedicated chain
// included); the router then routes the chip again.
void rtm_release_move_routing(CDB_RE_ROUTING_MODIFIER& modifier, const RTM_MOVE& move);
