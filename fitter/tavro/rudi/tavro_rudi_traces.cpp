// Boundary traces and the blackboxing of one netlist.
#include "rudi/tavro_rudi_debug.h"
#include "rudi/tavro_rudi_keep_lookups.h"
#include "rudi/tavro_rudi_trace_walk.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "frame/tavro_debug.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The option is read at the first call and the answer kept for the rest of the process, so a later
// change has no effect. The statistics switch below works the same way.
bool hide_logic_switch() {
    static const bool on = cfg_is_on(RUDI_TEXT::HIDE_LOGIC_INI);
    return on;
}

bool show_all_statistics_switch() {
    static const bool on = cfg_is_on(RUDI_TEXT::SHOW_ALL_STAT_INI);
    return on;
}

// The walk stays inside one netlist, so both look-ups ignore the atom and hand back the same two
// sets.
int32_t trace_local(CDB_ATOM_NODE* start, bool forward, RUDI_NODE_SET& keep_set, RUDI_NODE_SET& boundary_set) {
    return rudi_trace<CDB_TRAVERSE_THIS_NETLIST>(
        start, forward, [&](CDB_ATOM_NODE*) -> RUDI_NODE_SET& { return keep_set; },
        [&](CDB_ATOM_NODE*) -> RUDI_NODE_SET& { return boundary_set; });
}

// The walk crosses netlists, and each atom is filed under the netlist that owns it. Every netlist
// it can reach must therefore have a non-null keep set before the trace starts.
int32_t trace_hier(CDB_ATOM_NODE* start, bool forward, const RUDI_NETLIST_KEEP_SETS& keep_sets,
                   RUDI_NETLIST_BOUNDARY_SETS& boundary_sets) {
    return rudi_trace<CDB_TRAVERSE_HIERARCHY>(
        start, forward,
        [&](CDB_ATOM_NODE* atom) -> RUDI_NODE_SET& { return *rudi_netlist_entry(keep_sets, atom->get_parent_netlist()); },
        [&](CDB_ATOM_NODE* atom) -> RUDI_NODE_SET& { return rudi_netlist_entry(boundary_sets, atom->get_parent_netlist()); });
}

// An input port starts a forward trace unless hiding is on and its driver outside the partition
// is missing or cannot be modified.
bool input_port_starts_trace(const CDB_ATOM_NODE* port) {
    // Leaving here also skips the look-up of the outer terminal, so a port without one stops the
    // run only while hiding is on.
    if (!hide_logic_switch()) return true;
    const CDB_ATOM_ITERM* outside = cdb_hier_get_equivalent_iterm(port->get_single_oterm());
    if (outside == nullptr) RUDI_EXPANSION_ERROR(RUDI_TEXT::NO_EQUIVALENT_ITERM);
    const CDB_ATOM_OTERM* source = outside->get_source(CDB_TRAVERSE_HIERARCHY);
    return source != nullptr && source->get_my_node()->is_modifiable();
}

using PORT_STATISTICS = std::vector<std::pair<CDB_ATOM_NODE*, int32_t>>;

// Largest count first, ties by atom id (a blackbox's forward entry before its backward one); counts
// of 1 only when all are asked for.
void print_port_statistics(PORT_STATISTICS statistics) {
    if (!tavro_debug_enabled(MSG_D_LEVEL_2)) return;
    // Counts 5, 7 and 5 for atoms 9, 4 and 2 come out as 4, 2, 9. The sort must be stable because
    // a blackbox has two entries with the same id, which equal counts would leave in no fixed
    // order.
    std::stable_sort(statistics.begin(), statistics.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first->get_id() < b.first->get_id();
    });
    for (const auto& [atom, count] : statistics)
        if (count > 1 || show_all_statistics_switch())
            tavro_debug(RUDI_TEXT::PORT_STATISTIC, atom->is_port_in() ? "input" : "output", atom->get_string_hpath(), count);
}

}  // namespace

int32_t trace_fanin_local(CDB_ATOM_NODE* start, RUDI_NODE_SET& keep_set, RUDI_NODE_SET& boundary_set) {
    return trace_local(start, false, keep_set, boundary_set);
}

int32_t trace_fanout_local(CDB_ATOM_NODE* start, RUDI_NODE_SET& keep_set, RUDI_NODE_SET& boundary_set) {
    return trace_local(start, true, keep_set, boundary_set);
}

int32_t trace_fanin_hier(CDB_ATOM_NODE* start, const RUDI_NETLIST_KEEP_SETS& keep_sets,
                         RUDI_NETLIST_BOUNDARY_SETS& fanin_boundary_sets) {
    return trace_hier(start, false, keep_sets, fanin_boundary_sets);
}

int32_t trace_fanout_hier(CDB_ATOM_NODE* start, const RUDI_NETLIST_KEEP_SETS& keep_sets,
                          RUDI_NETLIST_BOUNDARY_SETS& fanout_boundary_sets) {
    return trace_hier(start, true, keep_sets, fanout_boundary_sets);
}

// One modifiable load outside is enough to answer false. With hiding on, a port that has no
// outside loads at all answers true, since the loop finds nothing to object to.
bool hides_logic_to_preserved_partition(CDB_ATOM_NODE* output_port) {
    if (!hide_logic_switch()) return false;
    CDB_ATOM_OTERM* outside = cdb_hier_get_equivalent_oterm(output_port->get_single_iterm());
    if (outside == nullptr) RUDI_EXPANSION_ERROR(RUDI_TEXT::NO_EQUIVALENT_OTERM);
    for (auto load = outside->begin_iterm_fanout(CDB_TRAVERSE_HIERARCHY); load != outside->end_iterm_fanout(); ++load)
        if ((*load)->get_my_node()->is_modifiable()) return false;
    return true;
}

void get_all_nodes_to_boundary_registers(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set,
                                         RUDI_NODE_SET& fanout_boundary_set, RUDI_NODE_SET& fanin_boundary_set) {
    if (netlist == nullptr) RUDI_EXPANSION_ERROR(RUDI_TEXT::NO_NETLIST);
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RUDI_TEXT::BOUNDARY_REGISTERS_BIN, BIN_LEVEL, RUDI_TEXT::BIN_GROUP);
    print_rudi_stats(netlist, keep_set, RUDI_TEXT::BEFORE_BLACKBOXIFY);
    tavro_debug("%s", RUDI_TEXT::KEEP_UP_TO_REGISTERS);
    PORT_STATISTICS statistics;
    // The traces share keep_set, and a walk stops at an atom that is already in it, so a count
    // covers only what earlier traces left over. If two ports feed the same chain of three LUTs,
    // the first reports 4 and the second 1.
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        const bool box = atom->is_blackbox();
        const bool go_forward = box || (atom->is_port_in() && input_port_starts_trace(atom));
        const bool go_backward = box || (atom->is_port_out() && !hides_logic_to_preserved_partition(atom));
        // The two directions share the keep set but fill separate boundary sets. A trace runs even
        // when its start is already kept, which lets a blackbox be walked backward after its
        // forward trace.
        if (go_forward) statistics.emplace_back(atom, trace_fanout_local(atom, keep_set, fanout_boundary_set));
        if (go_backward) statistics.emplace_back(atom, trace_fanin_local(atom, keep_set, fanin_boundary_set));
    }
    print_rudi_stats(netlist, keep_set, RUDI_TEXT::AFTER_EXPAND_TO_FF);
    print_port_statistics(std::move(statistics));
    // Only printing has happened since the previous statistics, so the keep set is the same in
    // both.
    print_rudi_stats(netlist, keep_set, RUDI_TEXT::AFTER_BLACKBOXIFY);
}
