#pragma once
// The walk under the boundary traces, open to any set type: a set is anything with
// `bool insert(CDB_ATOM_NODE*)` that is true when the atom was new. The traces use RUDI_NODE_SET;
// the keep-set bench runs the same walk over recording and bitmap sets.
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "prefetch_line.h"

#include <cstdint>
#include <vector>

// The first sequential atoms: registers that are not bypassed, RAM and DSP blocks.
inline bool rudi_is_boundary_atom(const CDB_ATOM_NODE* atom) {
    return (atom->is_ff() && !CUT_ZIPI_UTIL::is_ff_bypassed(atom)) || atom->is_ram() || atom->is_mac();
}

// The loads one connection forward of the atom, global inputs passed over. A global type set on
// one terminal differs from that of the other loads of its net, so each load answers for itself;
// the part that comes from the driver is worked out once per net. Inside one netlist the load
// array is read directly (marked terminals left out, as the netlist's own walk does); across the
// hierarchy the fanout walk enters the boundaries.
template <CDB_TRAVERSE TRAVERSE, class VISIT>
void rudi_for_each_load(const CDB_ATOM_NODE* atom, VISIT visit) {
    // The terminals are objects of their own: ask for all of them before reading the first.
    for (const CDB_ATOM_OTERM* oterm : atom->oterm_slots()) prefetch_line(oterm);
    for (CDB_ATOM_OTERM* oterm : atom->oterm_slots()) {
        if (oterm == nullptr || !oterm->has_fanout()) continue;
        if constexpr (TRAVERSE == CDB_TRAVERSE_THIS_NETLIST) {
            const auto loads = oterm->raw_fanout_entries();
            for (const CDB_ATOM_ITERM* load : loads) prefetch_line(load);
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
void rudi_for_each_driver(const CDB_ATOM_NODE* atom, VISIT visit) {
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
int32_t rudi_trace(CDB_ATOM_NODE* start, bool forward, KEEP_OF keep_of, BOUNDARY_OF boundary_of) {
    keep_of(start).insert(start);
    int32_t count = 1;
    // The stack's storage is kept from trace to trace: a netlist is traced from every port.
    thread_local std::vector<CDB_ATOM_NODE*> work;
    work.assign(1, start);
    const auto reach = [&](CDB_ATOM_NODE* next) {
        // The atom's record is read once its set has taken it: fetch both at once.
        prefetch_line(next);
        if (!keep_of(next).insert(next)) return;
        if (rudi_is_boundary_atom(next)) {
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
            rudi_for_each_load<TRAVERSE>(atom, reach);
        } else {
            rudi_for_each_driver<TRAVERSE>(atom, reach);
        }
    }
    return count;
}
