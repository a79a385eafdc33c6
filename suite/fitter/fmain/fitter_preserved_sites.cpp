/*
 * Tells the placer which locations preservation fixes. One function answers for a single atom; the
 * other gathers the unmodifiable netlists of the design's partitions, subtracts the atoms present
 * in the placed hierarchy and returns the sites of the rest.
 */
#include "fitter/fmain/fitter_preserved_sites.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom_kdb_model.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Null when the partition lacks the state or its "netlist" model is missing or of another class.
const CDB_ATOM_NETLIST* state_netlist(const KHD_PARTITION& partition, KHD_PARTITION::STATE_ENUM state) {
    const KHD_STATE* holder = partition.get_state(state);
    const auto* model = holder ? dynamic_cast<const CDB_ATOM_KDB_MODEL*>(holder->get_kdb_state().get_model("netlist")) : nullptr;
    return model ? model->get_netlist() : nullptr;
}

}  // namespace

bool placement_kept_by_preservation(const CDB_ATOM_NODE* atom) {
    const CDB_ATOM_NETLIST* netlist = atom->get_parent_netlist();
    // Site 0 is a valid location; a negative index means unplaced.
    return netlist && !netlist->is_modifiable() && atom->get_location_index() >= 0;
}

std::vector<int32_t> placement_sites_of_hidden_preserved_atoms(CDB_ATOM_NETLIST& placed) {
    std::vector<int32_t> sites;
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (!design) return sites;
    std::vector<const CDB_ATOM_NETLIST*> preserved;
    for (const KHD_PARTITION* partition : design->partitions())
        for (KHD_PARTITION::STATE_ENUM state : {KHD_PARTITION::DEFAULT, KHD_PARTITION::RUDI_DEPOPULATED})
            if (const CDB_ATOM_NETLIST* netlist = state_netlist(*partition, state); netlist && !netlist->is_modifiable())
                preserved.push_back(netlist);
    if (preserved.empty()) return sites;  // most designs: nothing to look up
    // Ids are compared, not pointers, so an atom matches even when the two netlists hold separate
    // objects for it.
    std::unordered_set<uint32_t> placed_ids;
    for (const CDB_ATOM_NODE* atom : placed.nodes(CDB_TRAVERSE_HIERARCHY)) placed_ids.insert(atom->get_id());
    for (const CDB_ATOM_NETLIST* netlist : preserved)
        for (const CDB_ATOM_NODE* atom : netlist->cnodes(CDB_TRAVERSE_THIS_NETLIST))
            if (atom->get_location_index() >= 0 && !placed_ids.count(atom->get_id())) sites.push_back(atom->get_location_index());
    std::sort(sites.begin(), sites.end());
    // unique drops only adjacent repeats, hence the sort: {7, 3, 7} becomes {3, 7, 7}, then {3,
    // 7}.
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
    return sites;
}
