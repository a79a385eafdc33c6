#pragma once
// Typed look-ups of partition-state models for partition blackboxing. A look-up answers null for
// a name the state does not hold and stops with "Model %s does not have type %s" for a model of
// another type.
#include "ktl_hash_set_lite.h"

#include <string>

class CDB_ATOM_KDB_MODEL;
class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;
class CDB_ROUTING_MODEL;
class KDB_MODEL;
class KDB_STATE;
class KHD_DESIGN;
class KHD_PARTITION;

// The model of that name when its type string is the expected one.
KDB_MODEL* rudi_get_typed_model(const KDB_STATE& state, const std::string& name, const std::string& type);

template <class MODEL>
MODEL* rudi_get_model(const KDB_STATE& state, const std::string& name) {
    return static_cast<MODEL*>(rudi_get_typed_model(state, name, MODEL::s_model_type_string));
}

CDB_ATOM_KDB_MODEL* get_netlist_model(const KDB_STATE& state, const std::string& name);
CDB_ROUTING_MODEL* get_routing_model(const KDB_STATE& state, const std::string& name);
// The netlist of the state's "netlist" model; a state without one stops ("nm").
CDB_ATOM_NETLIST* get_state_netlist(const KDB_STATE& state);

// The current design (the design of the empty name), null when there is none.
KHD_DESIGN* rudi_current_design();
// The chip entry of the current design's state; null when there is no design or no chip entry.
CDB_CHIP_DB_ENTRY* rudi_current_chip();
// The preserved parents of the design's modifiable non-PR partitions: the partitions whose
// preservation is released when it is not inherited. A well-formed design has at most one.
KTL_HASH_SET_LITE<KHD_PARTITION*> rudi_inheriting_parents(const KHD_DESIGN& design);
