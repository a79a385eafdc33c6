#pragma once
// Choosing and attaching dangling wires for the hold failures of a corner, and recording the
// attached wires in the routing models of the partitions. One object per hold-fix call: it
// builds its look-ups (wire index, partition pairs, wires of fixed partitions) from the chip
// routing and the current design when made, and works on the host's thread.
#include "late_fixes/tavro_parasitics_options.h"
#include "late_fixes/tavro_parasitics_types.h"
#include "ktl_hash_set_lite.h"

#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_OTERM;
class CDB_RE_ROUTING;
class CDB_RE_ROUTING_INCREMENTAL_DB;
class CDB_RE_ROUTING_MODIFIER;
class DYGR_DIE_INFO;
class DYGR_ROUTE_INFO;
class FITCC_KHD_PR_UTILITY;
class KHD_DESIGN;
class KHD_PARTITION;
class TDB_RE_HOP_MANAGER;

struct TAVRO_DANGLING_WIRE_TOOLS {
    CDB_RE_ROUTING* routing;
    CDB_RE_ROUTING_MODIFIER* modifier;
    CDB_RE_ROUTING_INCREMENTAL_DB* routing_changes;
    const DYGR_ROUTE_INFO* route_info;  // the routing graph of the wires; may be null
    const DYGR_DIE_INFO* die;           // its blacklisting and element descriptions; may be null
    const FITCC_KHD_PR_UTILITY* pr_utility;  // may be null: every GID then lies outside the regions
};

class TAVRO_DANGLING_WIRES {
public:
    TAVRO_DANGLING_WIRES(const TAVRO_DANGLING_WIRE_TOOLS& tools, const TAVRO_PARASITICS_OPTIONS& options,
                         TAVRO_PARASITICS_FLAGS& flags, KHD_DESIGN* design);

    const TAVRO_GID_INDEX& gid_index() const { return m_gid_index; }
    // The sources of the failures that received wires, in first-seen order.
    const std::vector<CDB_ATOM_OTERM*>& changed_sources() const { return m_changed_sources; }

    // Sorts the failures by edge id and fixes them in that order; returns the wires attached.
    // Failures not fully fixed clear the all-fixed flag.
    int apply(std::vector<TAVRO_HOLD_FAILURE>& failures, TDB_RE_HOP_MANAGER* hops);

    // Appends each partition's attached wires (ascending GID) to its routing model's dangling
    // wires, making an empty routing model for a modifiable partition without one. False when a
    // partition that may not change received wires: the update stops there.
    bool update_partition_models();

private:
    struct PARTITION_WIRES {
        KHD_PARTITION* partition;
        std::set<unsigned> gids;
    };

    void build_gid_index();
    void build_partition_tables(KHD_DESIGN* design);
    KHD_PARTITION* partition_of(const CDB_ATOM_ITERM* sink, bool& known) const;
    int last_candidate_to_attach(std::vector<PTI_DANGLING_RE_DELAY>& candidates, TDB_RE_HOP_MANAGER* hops, float slack,
                                 bool& dropped);
    int attach(const TAVRO_HOLD_FAILURE& failure, int last, TDB_RE_HOP_MANAGER* hops, KHD_PARTITION* partition);
    // The partial-reconfiguration region of a GID; -1 without the utility.
    int region_of(unsigned gid) const;
    bool regions_match(unsigned parent, unsigned child) const;
    bool entirely_in_region(unsigned child) const;
    int fanout_limit(int32_t node, unsigned gid) const;
    void mark_source_port(const CDB_ATOM_ITERM* sink);
    bool add_routing_model(KHD_PARTITION* partition);

    TAVRO_DANGLING_WIRE_TOOLS m_tools;
    const DYGR_ROUTE_INFO* m_route_info;
    const TAVRO_PARASITICS_OPTIONS& m_options;
    TAVRO_PARASITICS_FLAGS& m_flags;
    TAVRO_GID_INDEX m_gid_index;
    KTL_HASH_SET_LITE<unsigned> m_fixed_gids;
    std::unordered_map<const CDB_ATOM_NETLIST*, std::unordered_map<const CDB_ATOM_NETLIST*, KHD_PARTITION*>> m_pairs;
    std::map<int, PARTITION_WIRES> m_wires;  // by partition id
    std::vector<CDB_ATOM_OTERM*> m_changed_sources;
    std::unordered_set<const CDB_ATOM_OTERM*> m_changed_source_set;
};
