/*
 * Implements the look-ups that lead from netlists and atoms to partitions and from partitions to
 * keep-set slots, plus the walks in id order. rudi_partition_of relies on a map built beforehand
 * by rudi_netlist_to_partition, which is a snapshot: a partition added later is not in it until it
 * is rebuilt. The sorted walks copy the pointers into a vector first, so the hash set itself stays
 * untouched.
 */
#include "rudi/tavro_rudi_keep_lookups.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"

#include <algorithm>

RUDI_NETLIST_PARTITIONS rudi_netlist_to_partition(const KHD_DESIGN& design) {
    RUDI_NETLIST_PARTITIONS partitions;
    for (KHD_PARTITION* partition : design.partitions()) partitions.insert(partition->get_netlist(), partition);
    return partitions;
}

KHD_PARTITION* rudi_partition_of(const RUDI_NETLIST_PARTITIONS& partitions, const CDB_ATOM_NODE* atom) {
    const auto found = rudi_find_partition(partitions, atom->get_parent_netlist());
    if (found == partitions.end()) RUDI_EXPANSION_ERROR(RUDI_TEXT::NETLIST_WITHOUT_PARTITION);
    return found->value;
}

RUDI_NODE_SET* rudi_keep_set_of(const RUDI_KEEP_SETS& keep_sets, const KHD_PARTITION* partition) {
    // A negative id becomes a huge size_t, so one comparison rejects both ends: with 4 slots only
    // ids 0 to 3 pass.
    const size_t id = static_cast<size_t>(partition->get_id());
    if (id >= keep_sets.size()) RUDI_EXPANSION_ERROR(RUDI_TEXT::INVALID_SUBSCRIPT);
    return keep_sets[id];
}

std::vector<KHD_PARTITION*> rudi_partitions_by_id(const RUDI_PARTITION_SET& rudi_partitions) {
    std::vector<KHD_PARTITION*> partitions(rudi_partitions.begin(), rudi_partitions.end());
    std::sort(partitions.begin(), partitions.end(),
              [](const KHD_PARTITION* a, const KHD_PARTITION* b) { return a->get_id() < b->get_id(); });
    return partitions;
}

std::vector<CDB_ATOM_NODE*> rudi_atoms_by_id(const RUDI_NODE_SET& set) {
    std::vector<CDB_ATOM_NODE*> atoms(set.m_nodes.begin(), set.m_nodes.end());
    rudi_sort_by_id(atoms);
    return atoms;
}

void rudi_sort_by_id(std::vector<CDB_ATOM_NODE*>& atoms) {
    std::sort(atoms.begin(), atoms.end(), [](const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) { return a->get_id() < b->get_id(); });
}

CDB_ATOM_NODE* rudi_driver_of(const CDB_ATOM_ITERM* iterm, CDB_TRAVERSE traverse) {
    const CDB_ATOM_OTERM* source = iterm->get_source(traverse);
    return source ? source->get_my_node() : nullptr;
}
