/*
 * Enters a design's partitions in the design database and later takes their netlists out again.
 * Registration walks the partitions in list order, finds each one's parent by searching the
 * netlists of those already registered for the instantiating blackbox, and links partitions to
 * boxes once all exist. The database only borrows the netlists, so detaching is the counterpart
 * that clears those pointers while the design still owns the objects.
 */
#include "project/project_design_database.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom_kdb_model.h"

namespace {

// The blackbox of the netlist that instantiates the child netlist, if any.
const CDB_ATOM_BLACKBOX* instantiating_blackbox(const CDB_ATOM_NETLIST& parent, const CDB_ATOM_NETLIST* child) {
    for (auto it = parent.begin_blackboxes(); it != parent.end_blackboxes(); ++it)
        if (const auto* box = static_cast<const CDB_ATOM_BLACKBOX*>(*it); box->get_child_netlist() == child) return box;
    return nullptr;
}

}  // namespace

bool project_register_partitions(const PROJECT_DESIGN& design, KHD_DESIGN& database, std::string& error) {
    std::vector<KHD_PARTITION*> registered;
    for (const PROJECT_PARTITION& partition : design.partitions) {
        KHD_PARTITION* parent = nullptr;
        // The root holds the namespace's unnamed top level, so its options are the project's.
        HDB_INSTANCE_NAME* instance =
            registered.empty() ? database.get_namespace().get_or_create_instance_name(nullptr, "") : nullptr;
        // Each pass of the outer loop appends one entry or returns, so index i means the same
        // partition in both lists. The first match ends the search.
        for (size_t i = 0; i < registered.size() && !parent; ++i) {
            if (const CDB_ATOM_BLACKBOX* box = instantiating_blackbox(*design.partitions[i].netlist, partition.netlist)) {
                parent = registered[i];
                instance = database.get_namespace().get_or_create_instance_name(parent->get_instance_name(),
                                                                               box->get_instance_name());
            }
        }
        KHD_PARTITION* created =
            registered.empty() || parent ? database.create_partition(partition.name, parent, instance, partition.netlist)
                                         : nullptr;
        // The earlier partitions stay registered but unlinked on this return.
        if (!created) {
            error = "partition " + partition.name + " is instantiated by no blackbox of the partitions before it";
            return false;
        }
        registered.push_back(created);
        // Atom names of every partition resolve in the design's namespace, where its assignments land.
        partition.netlist->set_namespace(&database.get_namespace());
    }
    // Linking waits until every partition is registered and has its namespace.
    KHD_UTILS::link_partitions_to_boxes(&database, true);
    return true;
}

void project_detach_partition_netlists(const PROJECT_DESIGN& design, KHD_DESIGN& database) {
    for (KHD_PARTITION* partition : database.partitions()) {
        for (KHD_PARTITION::STATE_ENUM state : {KHD_PARTITION::DEFAULT, KHD_PARTITION::RUDI_DEPOPULATED}) {
            const KHD_STATE* holder = partition->get_state(state);
            // A partition may lack either state, and the model counts only if it is the atom
            // netlist kind.
            auto* model = holder ? dynamic_cast<CDB_ATOM_KDB_MODEL*>(holder->get_kdb_state().get_model("netlist")) : nullptr;
            if (!model) continue;
            // Compares by pointer, so a netlist the design does not list stays in place.
            for (const PROJECT_PARTITION& owned : design.partitions)
                if (model->get_netlist() == owned.netlist) model->set_netlist(nullptr);
        }
    }
}
