// compute_keep_sets: the keep sets of all blackboxed partitions in one call.
#include "rudi/tavro_rudi_keep_work.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "frame/tavro_debug.h"

#include <algorithm>

// Works out which atoms of each blackboxed partition must stay, as one set per partition id.
// compute_keep_sets drives it: it allocates the sets, seeds them by tracing across partition
// boundaries, adds the required atoms, grows the sets in rounds and can check the connections at
// the end. The sets placed in keep_sets are raw pointers that outlive the call, while the
// RUDI_KEEP_SET_WORK shared by the steps dies with it. Its maps must be filled first, since the
// traces find their sets by netlist, and the boundary registers collected during seeding feed the
// later registered-output step.
void rudi_make_keep_sets(const KHD_DESIGN& design, const RUDI_PARTITION_SET& rudi_partitions, RUDI_KEEP_SETS& keep_sets,
                         RUDI_KEEP_SET_WORK& work) {
    int largest_id = 0;
    for (KHD_PARTITION* partition : design.partitions()) {
        work.netlist_to_partition.insert(partition->get_netlist(), partition);
        largest_id = std::max(largest_id, partition->get_id());
    }
    // Ids index the vector directly, so it needs one slot more than the largest id: ids 0, 3 and 7
    // give 8 slots. Slots added by the resize start as null, and null is how later steps recognise
    // a partition that is not blackboxed.
    keep_sets.resize(static_cast<size_t>(largest_id) + 1);
    for (KHD_PARTITION* partition : rudi_partitions_by_id(rudi_partitions)) keep_sets[partition->get_id()] = new RUDI_NODE_SET;
    work.scratch_keep_sets.resize(keep_sets.size());
    for (KHD_PARTITION* partition : design.partitions()) {
        const size_t id = static_cast<size_t>(partition->get_id());
        RUDI_NODE_SET* set = keep_sets[id];
        if (set == nullptr) {
            // A trace can also collect atoms in a netlist that is not blackboxed, so such a
            // partition needs a set too. It lives in the scratch vector and not in keep_sets,
            // where the slot has to stay null.
            work.scratch_keep_sets[id] = std::make_unique<RUDI_NODE_SET>();
            set = work.scratch_keep_sets[id].get();
        }
        CDB_ATOM_NETLIST* netlist = partition->get_netlist();
        work.netlist_to_keep_set[netlist] = set;
        // Gives each partition netlist an empty entry in both boundary maps before a trace looks
        // one up.
        work.fanin_boundary_regs[netlist].clear();
        work.fanout_boundary_regs[netlist].clear();
    }
}

namespace {

// The ports and blackboxes met in the parent's keep set after tracing a child's blackbox: an
// input port keeps the parent's blackbox atom in the grandparent's set and traces back from the
// driver of that input there. The grandparent's set is its keep set or, when it is not
// blackboxed, its scratch record (its keep-set slot is null then).
void seed_grandparent(const KHD_PARTITION& parent, const CDB_ATOM_NODE* box, const RUDI_KEEP_SETS& keep_sets,
                      RUDI_KEEP_SET_WORK& work) {
    CDB_ATOM_NETLIST* grandparent_netlist = parent.get_parent()->get_netlist();
    for (CDB_ATOM_NODE* atom : rudi_atoms_by_id(*rudi_keep_set_of(keep_sets, &parent))) {
        // Another blackbox in the parent's set is a sibling of the one just traced; it is logged
        // and not followed from here.
        if (atom->is_blackbox() && atom != box) {
            tavro_debug(RUDI_TEXT::SIBLING_BBOX, atom->get_id(), atom->get_string_hpath());
            continue;
        }
        if (!atom->is_port() || atom->get_parent_netlist() != parent.get_netlist()) continue;
        tavro_debug(RUDI_TEXT::FOUND_PORT, atom->get_id(), atom->get_string_hpath());
        if (!atom->is_port_in()) continue;
        // Steps from the port inside the parent to the matching input one level up. A port with no
        // such input is passed over, whereas an input that exists but has no source is an internal
        // error.
        const CDB_ATOM_ITERM* outside = cdb_hier_get_equivalent_iterm(atom->get_single_oterm());
        if (outside == nullptr) continue;
        RUDI_NODE_SET& grandparent_set = *rudi_netlist_entry(work.netlist_to_keep_set, grandparent_netlist);
        grandparent_set.insert(outside->get_my_node());
        // The lookup stays within the grandparent's netlist because the local trace is given that
        // netlist's keep set and boundary set; a driver from another netlist would be recorded in
        // the wrong sets.
        const CDB_ATOM_OTERM* source = outside->get_source(CDB_TRAVERSE_THIS_NETLIST);
        if (source == nullptr) RUDI_EXPANSION_ERROR(RUDI_TEXT::NO_SOURCE_OTERM);
        trace_fanin_local(source->get_my_node(), grandparent_set,
                          rudi_netlist_entry(work.fanin_boundary_regs, grandparent_netlist));
    }
}

// Fills the partition's keep set from its own netlist, as far as the boundary registers. The
// fan-out entry is passed before the fan-in entry; both have the same type, so swapping them would
// still compile and would mix up the set that the registered-output step reads later.
void blackbox_partition(const KHD_PARTITION& partition, const RUDI_KEEP_SETS& keep_sets, RUDI_KEEP_SET_WORK& work) {
    CDB_ATOM_NETLIST* netlist = partition.get_netlist();
    get_all_nodes_to_boundary_registers(netlist, *rudi_keep_set_of(keep_sets, &partition),
                                        rudi_netlist_entry(work.fanout_boundary_regs, netlist),
                                        rudi_netlist_entry(work.fanin_boundary_regs, netlist));
}

}  // namespace

void rudi_seed_boundaries(const KHD_DESIGN& design, const RUDI_PARTITION_SET& rudi_partitions,
                          const RUDI_KEEP_SETS& keep_sets, RUDI_KEEP_SET_WORK& work) {
    // Chosen partitions are reached from their neighbours that are not chosen. Take top (not
    // chosen) holding A (chosen) holding B (not chosen): top's turn blackboxes A, A's turn is
    // skipped, and B's turn traces from B's box inside A and then carries A's input ports on into
    // top's scratch set. A boundary between two chosen partitions is not seeded here; the port
    // pass of expand_keep_sets deals with it.
    for (KHD_PARTITION* partition : design.partitions()) {
        if (rudi_partitions.contains(partition)) continue;
        const KHD_PARTITION* parent = partition->get_parent();
        if (parent != nullptr && rudi_partitions.contains(const_cast<KHD_PARTITION*>(parent))) {
            const CDB_ATOM_NETLIST* netlist = partition->get_netlist();
            CDB_ATOM_NODE* box = netlist ? netlist->get_parent_blackbox() : nullptr;
            if (box == nullptr) RUDI_EXPANSION_ERROR(RUDI_TEXT::NO_BOX);
            tavro_debug(RUDI_TEXT::UPDATE_KEEP_SET, parent->get_name(), partition->get_name());
            trace_fanin_hier(box, work.netlist_to_keep_set, work.fanin_boundary_regs);
            trace_fanout_hier(box, work.netlist_to_keep_set, work.fanout_boundary_regs);
            if (parent->get_parent() != nullptr) seed_grandparent(*parent, box, keep_sets, work);
        }
        for (const KHD_PARTITION* child : partition->children())
            if (rudi_partitions.contains(const_cast<KHD_PARTITION*>(child))) blackbox_partition(*child, keep_sets, work);
    }
}

namespace {

constexpr DB_OUTPUT_PORT_TYPE REGISTERED_OUTPUT = DB_OUTPUT_PORT_TYPE(10);

// Keeps one load of the registered output of every register at which a forward trace stopped.
void keep_registered_output_loads(const KHD_DESIGN& design, const RUDI_PARTITION_SET& rudi_partitions,
                                  const RUDI_KEEP_SETS& keep_sets, RUDI_KEEP_SET_WORK& work) {
    for (KHD_PARTITION* partition : design.partitions()) {
        if (!rudi_partitions.contains(partition)) continue;
        RUDI_NODE_SET& keep_set = *rudi_keep_set_of(keep_sets, partition);
        // An atom that is not a flip-flop, or that lacks this output, yields a null output and
        // adds nothing.
        for (CDB_ATOM_NODE* atom : rudi_atoms_by_id(rudi_netlist_entry(work.fanout_boundary_regs, partition->get_netlist())))
            if (CDB_ATOM_OTERM* output = atom->is_ff() ? atom->get_output_term_by_type(REGISTERED_OUTPUT, 0) : nullptr)
                keep_one_fanout(output, keep_set);
    }
}

// The size of the set after the step; a step that shrank it is an internal error.
template <class STEP>
bool grows(RUDI_NODE_SET& keep_set, STEP step) {
    // Comparing sizes is enough to detect a change because a step may only add atoms: 5 to 7 is
    // growth, 5 to 5 is none and 5 to 4 is the error. A step that swapped one atom for another
    // would go unnoticed.
    const size_t pre = keep_set.size();
    step();
    const size_t post = keep_set.size();
    if (post < pre) RUDI_EXPANSION_ERROR(RUDI_TEXT::SET_SHRANK);
    return post > pre;
}

// Rounds of expansion over every chosen partition until a round adds nothing; the number of
// rounds run.
size_t expand_keep_sets(const RUDI_PARTITION_SET& rudi_partitions, const RUDI_KEEP_SETS& keep_sets,
                        const RUDI_ALM_LOCATION& get_alm_location) {
    const int max_expansions = cfg_get_int_value(RUDI_TEXT::MAX_EXPANSIONS_INI, 10);
    if (!cfg_is_on(RUDI_TEXT::EXPAND_KEEP_SET_INI, true)) return 0;
    const std::vector<KHD_PARTITION*> partitions = rudi_partitions_by_id(rudi_partitions);
    size_t expansions = 0;
    // The count includes the last round, the one that adds nothing: growth in rounds 1 and 2 and
    // none in round 3 returns 3. With a limit of 2 the loop stops after round 2 although the sets
    // might still grow, and a limit of 0 or less runs no round.
    for (bool changed = true; changed && static_cast<int64_t>(expansions) < max_expansions; ++expansions) {
        changed = false;
        for (KHD_PARTITION* partition : partitions) {
            RUDI_NODE_SET& keep_set = *keep_sets[partition->get_id()];
            const size_t pre = keep_set.size();
            if (grows(keep_set, [&] { expand_nodes_to_keep(partition, partition->get_netlist(), keep_set, get_alm_location); })) {
                tavro_debug(RUDI_TEXT::EXPANDED_PARTITION, partition->get_name(), pre, keep_set.size());
                changed = true;
            }
        }
        // This pass follows the expansion of all partitions because that may just have put a
        // child's blackbox into its parent's set. Once the box is kept, the child's ports must be
        // kept as well, and any port added here asks for another round in which expansion can
        // start from it.
        for (KHD_PARTITION* partition : partitions) {
            const CDB_ATOM_NODE* box = partition->get_netlist()->get_parent_blackbox();
            const KHD_PARTITION* parent = partition->get_parent();
            const RUDI_NODE_SET* parent_set = parent ? rudi_keep_set_of(keep_sets, parent) : nullptr;
            if (box == nullptr || parent_set == nullptr || !parent_set->contains(const_cast<CDB_ATOM_NODE*>(box))) continue;
            RUDI_NODE_SET& keep_set = *keep_sets[partition->get_id()];
            // The compound assignment evaluates its right side even when changed is already true.
            // A short-circuiting || in its place would skip the port step for the remaining
            // partitions of the round.
            changed |= grows(keep_set, [&] { add_ports_to_keep_set(partition, partition->get_netlist(), keep_set); });
        }
    }
    return expansions;
}

void report_removed_partitions(const RUDI_PARTITION_SET& rudi_partitions, const RUDI_KEEP_SETS& keep_sets, size_t expansions) {
    size_t removed = 0;
    for (const KHD_PARTITION* partition : rudi_partitions_by_id(rudi_partitions)) {
        // A chosen partition whose set is still empty after expansion keeps no atom at all and is
        // counted as removed.
        if (keep_sets[partition->get_id()]->size() != 0) continue;
        tavro_debug(RUDI_TEXT::REMOVES_PARTITION, partition->get_id(), partition->get_name());
        ++removed;
    }
    tavro_debug(RUDI_TEXT::REMOVED_PARTITIONS, removed, expansions);
}

// The end of a cross-partition connection that is not kept is fine when its whole partition is
// left out of its parent (the partition's blackbox atom is not in the parent's keep set).
bool left_out_of_parent(const KHD_PARTITION* partition, const RUDI_KEEP_SETS& keep_sets) {
    const KHD_PARTITION* parent = partition->get_parent();
    const RUDI_NODE_SET* parent_set = parent ? rudi_keep_set_of(keep_sets, parent) : nullptr;
    // Without a parent, or with a parent that is not blackboxed, this is false, so such a
    // partition never excuses a mismatch.
    return parent_set != nullptr && !parent_set->contains(partition->get_netlist()->get_parent_blackbox());
}

bool is_kept(const RUDI_KEEP_SETS& keep_sets, const KHD_PARTITION* partition, CDB_ATOM_NODE* atom) {
    const RUDI_NODE_SET* set = rudi_keep_set_of(keep_sets, partition);
    // A partition without a keep set is not blackboxed, so all its atoms count as kept.
    return set == nullptr || set->contains(atom);
}

}  // namespace

void rudi_check_keep_sets(const KHD_DESIGN& design, const RUDI_KEEP_SETS& keep_sets,
                          const RUDI_NETLIST_PARTITIONS& netlist_to_partition) {
    size_t errors = 0;
    for (CDB_ATOM_NODE* atom : design.get_top_partition()->get_netlist()->nodes(CDB_TRAVERSE_HIERARCHY)) {
        const auto own = rudi_find_partition(netlist_to_partition, atom->get_parent_netlist());
        if (own == netlist_to_partition.end()) {
            RUDI_EXPANSION_REPORT(RUDI_TEXT::NETLIST_WITHOUT_PARTITION);
            return;
        }
        for (const CDB_ATOM_ITERM* iterm : atom->iterms()) {
            if (iterm->is_global() && rudi_excludes_globals(own->value)) continue;
            const CDB_ATOM_OTERM* local_source = iterm->get_source(CDB_TRAVERSE_THIS_NETLIST);
            CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
            // When the source found in this netlist is also the source found through the
            // hierarchy, the connection is local and needs no check. Different sources mean that
            // the path runs through a port or a blackbox.
            if (local_source == nullptr || source == nullptr || local_source == source) continue;
            CDB_ATOM_NODE* driver = source->get_my_node();
            const KHD_PARTITION* source_partition = rudi_partition_of(netlist_to_partition, driver);
            const KHD_PARTITION* sink_partition = rudi_partition_of(netlist_to_partition, atom);
            if (source_partition->get_id() == sink_partition->get_id()) continue;
            const bool source_kept = is_kept(keep_sets, source_partition, driver);
            const bool sink_kept = is_kept(keep_sets, sink_partition, atom);
            if (source_kept == sink_kept) continue;
            // Example: the driver is kept and the sink is not. If the sink's blackbox atom is
            // missing from its parent's keep set, the whole sink partition is gone and the open
            // end is accepted; if the box is there, the connection counts as an error.
            if (!source_kept && left_out_of_parent(source_partition, keep_sets)) continue;
            if (!sink_kept && left_out_of_parent(sink_partition, keep_sets)) continue;
            tavro_debug(RUDI_TEXT::BAD_CROSS_PATH, driver->get_id(), atom->get_id(), int{source_kept}, int{sink_kept},
                        source_partition->get_name(), sink_partition->get_name(), driver->get_string_hpath(),
                        atom->get_string_hpath());
            // Mismatches are logged and counted first and raised once after the walk, so one run
            // can list several of them.
            ++errors;
        }
    }
    if (errors == 0) return;
    tavro_debug(RUDI_TEXT::CHECK_ERRORS, errors);
    RUDI_EXPANSION_ERROR(RUDI_TEXT::CHECK_FAILED);
}

// The order of the steps matters: the maps come before the traces, the traces before the
// registered-output step that reads their fan-out registers, and the required atoms before
// expansion, so that expansion also works outward from them.
void compute_keep_sets(KHD_DESIGN& design, const RUDI_PARTITION_SET& rudi_partitions, RUDI_KEEP_SETS& keep_sets,
                       bool is_obdana, const RUDI_ALM_LOCATION& get_alm_location) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RUDI_TEXT::COMPUTE_KEEP_SETS_BIN, BIN_LEVEL);
    RUDI_KEEP_SET_WORK work;
    rudi_make_keep_sets(design, rudi_partitions, keep_sets, work);
    rudi_seed_boundaries(design, rudi_partitions, keep_sets, work);
    // Seeding blackboxes just the chosen partitions whose parent is not chosen; this option, off
    // by default, does the same for all chosen ones.
    if (cfg_is_on(RUDI_TEXT::KEEP_ALL_PARTITIONS_INI, false))
        for (KHD_PARTITION* partition : design.partitions())
            if (rudi_partitions.contains(partition)) blackbox_partition(*partition, keep_sets, work);
    if (is_obdana) keep_registered_output_loads(design, rudi_partitions, keep_sets, work);
    add_required_nodes_to_keep_set(rudi_partitions, keep_sets);
    // The expansion is an argument here, so it has finished before the report's body reads the
    // sets.
    report_removed_partitions(rudi_partitions, keep_sets, expand_keep_sets(rudi_partitions, keep_sets, get_alm_location));
    if (cfg_is_on(RUDI_TEXT::CHECK_KEEP_SET_INI, false)) rudi_check_keep_sets(design, keep_sets, work.netlist_to_partition);
}
