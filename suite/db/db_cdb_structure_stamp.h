#pragma once
// What a walk of an atom netlist through its hierarchy reads of the netlists' structure, as it
// stands: the process's count of atom structure changes (atoms added or deleted, their marks,
// terminals and connections) and the hierarchy's links. Two equal stamps, the same structure: a
// reader that derived something from the netlist may keep it. A child netlist unlinked and linked
// again below the same blackbox is no change.
#include <cstdint>
#include <vector>

class CDB_ATOM_BLACKBOX;
class CDB_ATOM_NETLIST;

// A link of the hierarchy: a blackbox (null for the top netlist), the netlist linked below it
// and the blackbox that netlist names as its parent.
struct CDB_HIERARCHY_LINK {
    const CDB_ATOM_BLACKBOX* box = nullptr;
    const CDB_ATOM_NETLIST* child = nullptr;
    const CDB_ATOM_BLACKBOX* childs_parent = nullptr;
    bool operator==(const CDB_HIERARCHY_LINK&) const = default;
};

struct CDB_STRUCTURE_STAMP {
    uint64_t atom_structure = 0;
    std::vector<CDB_HIERARCHY_LINK> links;  // the top's first, then the blackboxes' depth first
    bool operator==(const CDB_STRUCTURE_STAMP&) const = default;
};

// The stamp of the netlist and the netlists below it; a null netlist has no links.
CDB_STRUCTURE_STAMP cdb_structure_stamp(const CDB_ATOM_NETLIST* top);
