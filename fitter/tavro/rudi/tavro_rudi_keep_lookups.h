#pragma once
// Look-ups shared by the keep-set computation: partitions by netlist, checked slots and map
// entries (a miss is the internal error the computation names, never an escaping exception), and
// walks in ascending id so that the sets, lines and files of two runs of one compile agree.
#include "rudi/tavro_rudi_expansion.h"
#include "rudi/tavro_rudi_texts.h"

#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom_types.h"
#include "ktl_hash_lite.h"
#include "tavro_internal_error.h"

#include <vector>

// The computation's internal error (it stops the run) and its continuing report.
#define RUDI_EXPANSION_ERROR(text) tavro_internal_error((text), RUDI_TEXT::EXPANSION_SOURCE, __LINE__)
#define RUDI_EXPANSION_REPORT(text) \
    MSG_INTERNAL_ERROR::report((text), TAVRO_MODULE_TAG, RUDI_TEXT::EXPANSION_SOURCE, __LINE__)

using RUDI_NETLIST_PARTITIONS = KTL_HASH_LITE<CDB_ATOM_NETLIST*, KHD_PARTITION*>;

// Every partition of the design under its netlist.
RUDI_NETLIST_PARTITIONS rudi_netlist_to_partition(const KHD_DESIGN& design);
// The partition of the netlist; end() of the map's find when absent.
inline RUDI_NETLIST_PARTITIONS::const_iterator rudi_find_partition(const RUDI_NETLIST_PARTITIONS& partitions,
                                                                   const CDB_ATOM_NETLIST* netlist) {
    return partitions.find(const_cast<CDB_ATOM_NETLIST*>(netlist));
}
// The partition of an atom's netlist; a missing one is an internal error.
KHD_PARTITION* rudi_partition_of(const RUDI_NETLIST_PARTITIONS& partitions, const CDB_ATOM_NODE* atom);

// The slot of the partition (null: not blackboxed); an id outside the vector is an internal error.
RUDI_NODE_SET* rudi_keep_set_of(const RUDI_KEEP_SETS& keep_sets, const KHD_PARTITION* partition);

// The entry of a per-netlist map; a missing netlist is an internal error.
template <class MAP>
decltype(auto) rudi_netlist_entry(MAP& map, CDB_ATOM_NETLIST* netlist) {
    const auto found = map.find(netlist);
    if (found == map.end()) RUDI_EXPANSION_ERROR(RUDI_TEXT::INVALID_MAP_KEY);
    return (found->second);
}

// The chosen partitions by ascending id.
std::vector<KHD_PARTITION*> rudi_partitions_by_id(const RUDI_PARTITION_SET& rudi_partitions);
// The atoms of a set by ascending atom id.
std::vector<CDB_ATOM_NODE*> rudi_atoms_by_id(const RUDI_NODE_SET& set);
void rudi_sort_by_id(std::vector<CDB_ATOM_NODE*>& atoms);
// The atoms of a set that pass the test, by ascending atom id.
template <class TEST>
std::vector<CDB_ATOM_NODE*> rudi_atoms_by_id(const RUDI_NODE_SET& set, TEST passes) {
    std::vector<CDB_ATOM_NODE*> atoms;
    for (CDB_ATOM_NODE* atom : set.m_nodes)
        if (passes(atom)) atoms.push_back(atom);
    rudi_sort_by_id(atoms);
    return atoms;
}

// The atom driving the input terminal (inside its netlist unless asked otherwise); null when none.
CDB_ATOM_NODE* rudi_driver_of(const CDB_ATOM_ITERM* iterm, CDB_TRAVERSE traverse = CDB_TRAVERSE_THIS_NETLIST);
