#pragma once
// Keeps the timing netlist of a timing-driven placer run for the next run: a run on the same
// netlist and device takes it back while the netlist's timing structure (its atoms in walk order,
// their types, terminals and drivers, which registers borrow time) is as it was, so that placer
// runs between which the netlist did not change build it once. Delays and analyses are made anew
// by every run, so a kept timing netlist answers as a new one would.
#include "fitter/route/fitter_timing_criticality.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDB_ATOM_NODE;

class PLACER_TIMING_KEEPER {
public:
    // The timing criticality of the netlist on the device: the kept one when they are the ones it
    // was made for and the structure is unchanged, else a new one (which is then kept).
    TIMING_CRITICALITY& of(CDB_ATOM_NETLIST& netlist, const std::shared_ptr<const ROUTE_DEVICE>& device);
    // Hands the kept one over when it was made for the netlist on the device and the structure is
    // unchanged (the router takes it instead of building its own), else none; keeps nothing after.
    std::unique_ptr<TIMING_CRITICALITY> take(CDB_ATOM_NETLIST& netlist, const std::shared_ptr<const ROUTE_DEVICE>& device);
    // Drops what is kept.
    void clear();

private:
    bool holds(const CDB_ATOM_NETLIST& netlist, const std::shared_ptr<const ROUTE_DEVICE>& device,
               const std::vector<uintptr_t>& structure) const;

    const CDB_ATOM_NETLIST* m_netlist = nullptr;
    std::weak_ptr<const ROUTE_DEVICE> m_device;
    std::vector<uintptr_t> m_structure;
    std::unique_ptr<TIMING_CRITICALITY> m_timing;
};

// What a timing netlist of the netlist mirrors, as a list of words: equal lists, equal timing
// netlists.
std::vector<uintptr_t> placer_timing_structure(CDB_ATOM_NETLIST& netlist);
// One atom's part of that list.
void placer_append_timing_structure(const CDB_ATOM_NODE* atom, std::vector<uintptr_t>& words);
