/*
 * Fetches models from a partition state and answers questions about the current design. The
 * netlist and routing getters go through rudi_get_model, which passes the class's type string to
 * rudi_get_typed_model and casts only after that string has matched.
 */
#include "rudi/tavro_rudi_util.h"

#include "rudi/tavro_rudi_state_texts.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "db/db_cdb_routing_model.h"
#include "frame/tavro_format.h"

KDB_MODEL* rudi_get_typed_model(const KDB_STATE& state, const std::string& name, const std::string& type) {
    KDB_MODEL* model = state.get_model(name, 0);
    if (model == nullptr) return nullptr;
    // The strings must be equal: a model class derived from the expected one, but with its own
    // type string, is refused too.
    if (model->get_type() != type) {
        const std::string text = tavro_format(RUDI_STATE_TEXT::MODEL_TYPE_MISMATCH, name, type);
        tavro_internal_error(text.c_str(), RUDI_STATE_TEXT::UTIL_SOURCE, __LINE__);
    }
    return model;
}

CDB_ATOM_KDB_MODEL* get_netlist_model(const KDB_STATE& state, const std::string& name) {
    return rudi_get_model<CDB_ATOM_KDB_MODEL>(state, name);
}

CDB_ROUTING_MODEL* get_routing_model(const KDB_STATE& state, const std::string& name) {
    return rudi_get_model<CDB_ROUTING_MODEL>(state, name);
}

CDB_ATOM_NETLIST* get_state_netlist(const KDB_STATE& state) {
    const CDB_ATOM_KDB_MODEL* model = get_netlist_model(state, RUDI_STATE_TEXT::NETLIST_MODEL);
    if (model == nullptr) tavro_internal_error(RUDI_STATE_TEXT::NO_NETLIST_MODEL, RUDI_STATE_TEXT::UTIL_SOURCE, __LINE__);
    return model->get_netlist();
}

KHD_DESIGN* rudi_current_design() { return KHD_ROOT::get()->get_design(""); }

CDB_CHIP_DB_ENTRY* rudi_current_chip() {
    const KHD_DESIGN* design = rudi_current_design();
    return design ? design->get_state()->get_chip_db_entry() : nullptr;
}

KTL_HASH_SET_LITE<KHD_PARTITION*> rudi_inheriting_parents(const KHD_DESIGN& design) {
    KTL_HASH_SET_LITE<KHD_PARTITION*> parents;
    for (const KHD_PARTITION* partition : design.partitions()) {
        KHD_PARTITION* parent = partition->get_parent();
        // has_netlist is asked before get_netlist is used, here for the child and below for the
        // parent. Two modifiable children of one preserved parent yield a single entry, because
        // the result is a set.
        if (parent == nullptr || partition->is_pr_partition() || !partition->has_netlist()) continue;
        if (partition->get_netlist()->is_modifiable() && parent->has_netlist() && !parent->get_netlist()->is_modifiable())
            parents.insert(parent);
    }
    return parents;
}
