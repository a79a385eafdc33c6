#pragma once
// Partition blackboxing's work on the design databases: the reduced state of a partition with its
// own copies of the "netlist" and "routing" models, the preserved router slacks of the routing
// that the reduced design hides, and the release and refresh of the services that keep their own
// view of the design around a switch of partition states.
#include "rudi/tavro_rudi_filter.h"

#include "db/db_cdb_routing_model.h"

#include <cstdint>
#include <set>

class CDB_CHIP_DB_ENTRY;
class KDB_STATE;

// ---- Reduced states (tavro_rudi_dbops_copy.cpp) ------------------------------------------------
// The partition's new RUDI_DEPOPULATED state, initialised from its active state, with a deep copy
// of the netlist (same atom ids and instance-name ids) and a copy of the routing when the active
// state has one.
KDB_STATE& create_depopulated_state(KHD_PARTITION* partition);
// Commits the source's netlist under "rudi_netlist" and loads it back as the new state's
// "netlist"; the atom-id counter and its prohibition are as before on every exit.
void copy_netlist_model_to_state(KDB_STATE& new_state, KDB_STATE& source);
// A source without a "routing" model leaves the new state without one.
void copy_routing_model_to_state(KDB_STATE& new_state, KDB_STATE& source);
// Every atom of the copy has an atom id of the full netlist with the same instance-name id.
void check_instance_name_ids(CDB_ATOM_NETLIST* full_netlist, CDB_ATOM_NETLIST* copy);
// Sets the atom-id counter, lifting forbid_atom_id_manipulation for the moment when it holds.
void restore_next_atom_id(uint32_t id);

// ---- Hidden slacks -----------------------------------------------------------------------------
CDB_RE_PRESSLACK_CONTAINER collect_preserved_partition_slacks();
// Adds to the chip entry's hidden-routing container every collected record whose element is not
// kept (all of them when nothing is kept).
void preserve_slacks_on_hidden_routing(CDB_CHIP_DB_ENTRY* chip, const RUDI_ROUTING_TO_KEEP& routing_to_keep,
                                       const CDB_RE_PRESSLACK_CONTAINER& slacks);

// ---- Release and refresh (tavro_rudi_dbops_refresh.cpp) ----------------------------------------
// The services that the release found initialised and reset.
enum RUDI_RESET_SINGLETON : int { RUDI_RESET_PLACE_DB = 0 };
using RUDI_RESET_SINGLETONS = std::set<int>;

// Deletes the timing-driven-compile utility (no timing netlist may be live), clears the list of
// atoms changed by SPaR, unlinks the partitions, drops the U2B2 port-map interface and resets the
// placement database when it was initialised.
RUDI_RESET_SINGLETONS reset_design_singletons();
// Clears the child netlist of every blackbox of the design's hierarchy, after collecting them all.
void unlink_partitions();
// Links the partitions again and points the chip entry, the delay-annotation bundle, the U2B2
// databases, the chip routing and the placement database (when it was reset) at the design.
// Without merge_saved_port_maps U2B2 runs afterwards; a failed run stops ("run_u2b2").
void push_new_design_data(const RUDI_RESET_SINGLETONS& reset_singletons, bool merge_saved_port_maps);
void rebuild_u2b2_port_map(bool merge_saved_port_maps);
// The chip routing becomes the union of the partitions' active routing models.
void rebuild_chip_routing();
