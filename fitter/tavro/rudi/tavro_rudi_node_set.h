#pragma once
// The keep-set record of partition blackboxing: a set of atoms with the reasons they were kept.
// One record type serves for the keep set of a partition and for the boundary sets of its traces.
#include "ktl_hash_set_lite.h"

#include <cstddef>
#include <string>
#include <vector>

class CDB_ATOM_NODE;

struct RUDI_NODE_SET {
    KTL_HASH_SET_LITE<CDB_ATOM_NODE*> m_nodes;
    std::vector<std::string> m_reasons;  // why atoms were kept (filled by the state switching)

    // True when the atom was new to the set.
    bool insert(CDB_ATOM_NODE* atom) { return m_nodes.insert(atom).second; }
    bool contains(CDB_ATOM_NODE* atom) const { return m_nodes.contains(atom); }
    size_t size() const { return m_nodes.size(); }
    void clear() {
        m_nodes = KTL_HASH_SET_LITE<CDB_ATOM_NODE*>();
        m_reasons.clear();
    }
};

// The keep sets of a design by partition id; a null slot is a partition that is not blackboxed.
using RUDI_KEEP_SETS = std::vector<RUDI_NODE_SET*>;
