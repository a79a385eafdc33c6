#pragma once
// Routing trees as values, for the change manager's journal: a tree is written out in pre-order,
// each node with its depth, its kind and its terminal or wire. Values do not depend on node ids,
// so a tree written back through the modifier compares equal to the one that was saved, and
// two routings hold the same trees exactly when their sorted tree lists are equal.
//
// A zipi register pair (a marked data input with its marked output below it) is kept as a pair;
// trees whose root is a wire cannot be written back and are refused with an internal error.
#include "db/db_cdb_re.h"

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

enum class VCM_TREE_NODE_KIND : uint8_t {
    SOURCE,           // an output terminal at the root
    SINK,             // an input terminal (also the data input of a register pair)
    REGISTER_OUTPUT,  // the output of a register pair, below its data input
    WIRE,
    VIRTUAL,
};

struct VCM_TREE_NODE {
    int32_t depth = 0;
    VCM_TREE_NODE_KIND kind = VCM_TREE_NODE_KIND::VIRTUAL;
    uintptr_t terminal = 0;  // the CDB_ATOM_ITERM or CDB_ATOM_OTERM of a terminal node
    uint32_t wire_gid = 0;   // the global id (bit 31 set) of a wire node
    auto operator<=>(const VCM_TREE_NODE&) const = default;
};

using VCM_TREE = std::vector<VCM_TREE_NODE>;

// Every tree of the routing, in root order.
std::vector<VCM_TREE> vcm_trees_of(const CDB_RE_ROUTING& routing);
// The same, sorted: the routing's trees compared tree by tree whatever their root order.
std::vector<VCM_TREE> vcm_sorted_trees_of(const CDB_RE_ROUTING& routing);

// What a change did to the trees: the trees it took away and the trees it made.
struct VCM_TREE_CHANGE {
    std::vector<VCM_TREE> removed;
    std::vector<VCM_TREE> added;
    bool empty() const { return removed.empty() && added.empty(); }
};

// The difference of two sorted tree lists, each tree counted as often as it occurs.
VCM_TREE_CHANGE vcm_tree_change(const std::vector<VCM_TREE>& before, const std::vector<VCM_TREE>& after);

// Takes a change back through a modifier of the given name: erases one present tree equal to
// each added tree and writes each removed tree again (appended to the roots).
void vcm_revert_tree_change(CDB_RE_ROUTING& routing, const VCM_TREE_CHANGE& change, const std::string& modifier_name);
