#pragma once
// Keep sets of partition blackboxing: which atoms of each blackboxed partition stay in the
// reduced design. compute_keep_sets seeds the sets by tracing from the blackbox boundaries to the
// first sequential atoms, adds the atoms later stages need, grows the sets by expansion rounds,
// reports the partitions that vanish and can cross-check the result. The traces and the grabs are
// also called on their own by the expansion passes.
#include "rudi/tavro_rudi_node_set.h"

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>

class A2C_INTERFACE;
class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class KHD_DESIGN;
class KHD_PARTITION;
class KSYM;

// The partitions chosen for blackboxing.
using RUDI_PARTITION_SET = KTL_HASH_SET_LITE<KHD_PARTITION*>;
// Per partition netlist: its keep set (the hierarchical traces' netlist_to_keep_set).
using RUDI_NETLIST_KEEP_SETS = std::map<CDB_ATOM_NETLIST*, RUDI_NODE_SET*>;
// Per partition netlist: the boundary atoms at which traces stopped.
using RUDI_NETLIST_BOUNDARY_SETS = std::map<CDB_ATOM_NETLIST*, RUDI_NODE_SET>;
// The IP identities of the external-memory-interface instances of a netlist.
using RUDI_IP_ID_SET = KTL_HASH_SET_LITE<uint64_t>;

// An atom's ALM: found flag (element ALM_LOC_FOUND), then x, y and z divided by the ALE size.
inline constexpr size_t ALM_LOC_FOUND = 0;
using ALM_LOC = std::tuple<bool, int, int, int>;
using RUDI_ALM_LOCATION = std::function<ALM_LOC(const CDB_ATOM_NODE*)>;

// ---- The whole computation -------------------------------------------------------------------
// Resizes keep_sets to the largest partition id plus one and gives every chosen partition a new
// record (owned by the caller); the other slots stay null. is_obdana keeps one load of each
// forward boundary register's registered output.
void compute_keep_sets(KHD_DESIGN& design, const RUDI_PARTITION_SET& rudi_partitions, RUDI_KEEP_SETS& keep_sets,
                       bool is_obdana, const RUDI_ALM_LOCATION& get_alm_location);

// ---- Required atoms --------------------------------------------------------------------------
// The required atoms of every chosen partition, the blackbox atoms above partitions that have
// some, and the drivers of the global signals that kept atoms use.
void add_required_nodes_to_keep_set(const RUDI_PARTITION_SET& rudi_partitions, RUDI_KEEP_SETS& keep_sets);
// Ports, periphery and EMIF atoms (top partition), atoms with global inputs, DSP blocks, preserved
// registers and the ground source of one partition's netlist.
void add_required_nodes_for_partition(const KHD_PARTITION* partition, CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);
void add_ports_to_keep_set(const KHD_PARTITION* partition, CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set);
// The IP identities of the instances that hold an EMIF atom (its own EMIF test, or metadata
// RR_CLOUD = EMIF); always true.
bool collect_emif_ip_ids(const A2C_INTERFACE* a2c, KSYM emif, KSYM rr_cloud, CDB_ATOM_NETLIST* netlist,
                         RUDI_IP_ID_SET& ip_ids);

// ---- Boundary traces -------------------------------------------------------------------------
// Each trace keeps the start atom and every atom it reaches backward (drivers) or forward (loads,
// global inputs passed over) up to the first registers, RAM and DSP blocks, which it keeps and
// records in the boundary set. An atom already kept stops it. The result is the number of
// non-boundary atoms kept, the start atom included. The local traces stay in the atom's netlist;
// the hierarchical ones cross ports and blackboxes and use the sets of each atom's own netlist.
int32_t trace_fanin_local(CDB_ATOM_NODE* start, RUDI_NODE_SET& keep_set, RUDI_NODE_SET& boundary_set);
int32_t trace_fanout_local(CDB_ATOM_NODE* start, RUDI_NODE_SET& keep_set, RUDI_NODE_SET& boundary_set);
int32_t trace_fanin_hier(CDB_ATOM_NODE* start, const RUDI_NETLIST_KEEP_SETS& keep_sets,
                         RUDI_NETLIST_BOUNDARY_SETS& fanin_boundary_sets);
int32_t trace_fanout_hier(CDB_ATOM_NODE* start, const RUDI_NETLIST_KEEP_SETS& keep_sets,
                          RUDI_NETLIST_BOUNDARY_SETS& fanout_boundary_sets);
// Blackboxes one netlist: traces from every port and blackbox, with the per-port statistics.
void get_all_nodes_to_boundary_registers(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set,
                                         RUDI_NODE_SET& fanout_boundary_set, RUDI_NODE_SET& fanin_boundary_set);
// With rudi_hide_logic_to_preserved_partition on: true when no load of the output port outside
// its partition is modifiable.
bool hides_logic_to_preserved_partition(CDB_ATOM_NODE* output_port);

// ---- Expansion -------------------------------------------------------------------------------
// Grows one partition's keep set by the expansion passes.
void expand_nodes_to_keep(KHD_PARTITION* partition, CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set,
                          const RUDI_ALM_LOCATION& get_alm_location);
// Keeps the load with the highest atom id of the output terminal (ports and blackboxes passed
// over) unless one is kept already; true when it inserted one.
bool keep_one_fanout(CDB_ATOM_OTERM* oterm, RUDI_NODE_SET& keep_set);
// True when global input terminals do not count as connections of the partition.
bool rudi_excludes_globals(const KHD_PARTITION* partition);
