// Boundary traces and the blackboxing of one netlist.
#include "rudi/tavro_rudi_debug.h"
#include "rudi/tavro_rudi_keep_lookups.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "frame/tavro_debug.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool hide_logic_switch() {
    static const bool on = cfg_is_on(RUDI_TEXT::HIDE_LOGIC_INI);
    return on;
}

bool show_all_statistics_switch() {
    static const bool on = cfg_is_on(RUDI_TEXT::SHOW_ALL_STAT_INI);
    return on;
}

// The first sequential atoms: registers that are not bypassed, RAM and DSP blocks.
bool is_boundary_atom(const CDB_ATOM_NODE* atom) {
    return (atom->is_ff() && !CUT_ZIPI_UTIL::is_ff_bypassed(atom)) || atom->is_ram() || atom->is_mac();
}

// The loads one connection forward of the atom, global inputs passed over. A global type set on
// one terminal differs from that of the other loads of its net, so each load answers for itself;
// the part that comes from the driver is worked out once per net. Inside one netlist the load
// array is read directly (marked terminals left out, as the netlist's own walk does); across the
// hierarchy the fanout walk enters the boundaries.
template <CDB_TRAVERSE TRAVERSE, class VISIT>
void for_each_load(const CDB_ATOM_NODE* atom, VISIT visit) {
    // The terminals are objects of their own: ask for all of them before reading the first.
    for (const CDB_ATOM_OTERM* oterm : atom->oterm_slots()) __builtin_prefetch(oterm);
    for (CDB_ATOM_OTERM* oterm : atom->oterm_slots()) {
        if (oterm == nullptr || !oterm->has_fanout()) continue;
        if constexpr (TRAVERSE == CDB_TRAVERSE_THIS_NETLIST) {
            const auto loads = oterm->raw_fanout_entries();
            for (const CDB_ATOM_ITERM* load : loads) __builtin_prefetch(load);
            const int fed_type = oterm->get_fed_global_type();
            for (CDB_ATOM_ITERM* load : loads)
                if (load != nullptr && !load->is_marked() && load->get_global_type_fed(fed_type) == 0)
                    visit(load->get_my_node());
        } else {
            for (auto load = oterm->begin_iterm_fanout(TRAVERSE); load != oterm->end_iterm_fanout(); ++load)
                if (!(*load)->is_global()) visit((*load)->get_my_node());
        }
    }
}

// The drivers one connection backward of the atom. Inside one netlist they are the atom's driver
// array; across the hierarchy each connected input's source is followed through the boundaries.
template <CDB_TRAVERSE TRAVERSE, class VISIT>
void for_each_driver(const CDB_ATOM_NODE* atom, VISIT visit) {
    if constexpr (TRAVERSE == CDB_TRAVERSE_THIS_NETLIST) {
        for (CDB_ATOM_NODE* driver : atom->driver_slots())
            if (driver != nullptr) visit(driver);
    } else {
        for (const CDB_ATOM_ITERM* iterm : atom->iterm_slots())
            if (iterm != nullptr && iterm->is_connected())
                if (CDB_ATOM_OTERM* source = iterm->get_source(TRAVERSE)) visit(source->get_my_node());
    }
}

// The one rule of all four traces, walked with an explicit stack so that long chains cannot
// exhaust the call stack. Every atom enters its keep set once; the sets and the count are those
// of the depth-first rule (the order of the walk changes neither). keep_of and boundary_of give
// an atom's sets.
template <CDB_TRAVERSE TRAVERSE, class KEEP_OF, class BOUNDARY_OF>
int32_t trace(CDB_ATOM_NODE* start, bool forward, KEEP_OF keep_of, BOUNDARY_OF boundary_of) {
    keep_of(start).insert(start);
    int32_t count = 1;
    // The stack's storage is kept from trace to trace: a netlist is traced from every port.
    thread_local std::vector<CDB_ATOM_NODE*> work;
    work.assign(1, start);
    const auto reach = [&](CDB_ATOM_NODE* next) {
        // The atom's record is read once its set has taken it: fetch both at once.
        __builtin_prefetch(next);
        if (!keep_of(next).insert(next)) return;
        if (is_boundary_atom(next)) {
            boundary_of(next).insert(next);
        } else {
            ++count;
            work.push_back(next);
        }
    };
    while (!work.empty()) {
        CDB_ATOM_NODE* atom = work.back();
        work.pop_back();
        if (forward) {
            for_each_load<TRAVERSE>(atom, reach);
        } else {
            for_each_driver<TRAVERSE>(atom, reach);
        }
    }
    return count;
}

int32_t trace_local(CDB_ATOM_NODE* start, bool forward, RUDI_NODE_SET& keep_set, RUDI_NODE_SET& boundary_set) {
    return trace<CDB_TRAVERSE_THIS_NETLIST>(
        start, forward, [&](CDB_ATOM_NODE*) -> RUDI_NODE_SET& { return keep_set; },
        [&](CDB_ATOM_NODE*) -> RUDI_NODE_SET& { return boundary_set; });
}

int32_t trace_hier(CDB_ATOM_NODE* start, bool forward, const RUDI_NETLIST_KEEP_SETS& keep_sets,
                   RUDI_NETLIST_BOUNDARY_SETS& boundary_sets) {
    return trace<CDB_TRAVERSE_HIERARCHY>(
        start, forward,
        [&](CDB_ATOM_NODE* atom) -> RUDI_NODE_SET& { return *rudi_netlist_entry(keep_sets, atom->get_parent_netlist()); },
        [&](CDB_ATOM_NODE* atom) -> RUDI_NODE_SET& { return rudi_netlist_entry(boundary_sets, atom->get_parent_netlist()); });
}

// An input port starts a forward trace unless hiding is on and its driver outside the partition
// is missing or cannot be modified.
bool input_port_starts_trace(const CDB_ATOM_NODE* port) {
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
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        const bool box = atom->is_blackbox();
        const bool go_forward = box || (atom->is_port_in() && input_port_starts_trace(atom));
        const bool go_backward = box || (atom->is_port_out() && !hides_logic_to_preserved_partition(atom));
        if (go_forward) statistics.emplace_back(atom, trace_fanout_local(atom, keep_set, fanout_boundary_set));
        if (go_backward) statistics.emplace_back(atom, trace_fanin_local(atom, keep_set, fanin_boundary_set));
    }
    print_rudi_stats(netlist, keep_set, RUDI_TEXT::AFTER_EXPAND_TO_FF);
    print_port_statistics(std::move(statistics));
    print_rudi_stats(netlist, keep_set, RUDI_TEXT::AFTER_BLACKBOXIFY);
}
