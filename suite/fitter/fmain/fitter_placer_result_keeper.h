#pragma once
// Keeps what a placer run read and what it left on the atoms, so that a later run with the same
// inputs takes that placement instead of making it again. A run matches the kept one when its
// device, settings (options, reserved sites, each atom's region, which macros are fixed) and the
// clock and I/O-delay constraints are the kept run's, and the netlist is as the kept run left it:
// every atom of the walk with its identity, type, default element, settings, status bits,
// terminals and their drivers, and location. The placer reads nothing else of the atoms, so a
// matching run would place every atom where it already is. Any change, or any atom moved since,
// and the run places anew.
#include "fitter/route/fitter_route_device.h"
#include "tsm/tsm_sta_constraints.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CDB_ATOM_NETLIST;

class PLACER_RESULT_KEEPER {
public:
    // The wirelength of the kept run when this run's inputs are the kept run's and the netlist
    // still holds its placement; none otherwise.
    std::optional<int64_t> kept(CDB_ATOM_NETLIST& netlist, const std::shared_ptr<const ROUTE_DEVICE>& device,
                                const std::vector<uint64_t>& settings) const;
    // Keeps a finished run: its settings and wirelength, and the netlist as it stands now.
    void keep(CDB_ATOM_NETLIST& netlist, const std::shared_ptr<const ROUTE_DEVICE>& device, std::vector<uint64_t> settings,
              int64_t wirelength);
    // Drops what is kept.
    void clear();

private:
    const CDB_ATOM_NETLIST* m_netlist = nullptr;
    std::weak_ptr<const ROUTE_DEVICE> m_device;
    std::vector<uint64_t> m_settings;
    std::vector<STA_CLOCK_CONSTRAINT> m_clocks;
    std::vector<STA_IO_DELAY> m_io_delays;
    std::vector<uintptr_t> m_atoms;
    int64_t m_wirelength = 0;
};

// What the placer reads of the netlist's atoms, their locations included, as a list of words:
// equal lists, equal placer inputs.
std::vector<uintptr_t> placer_atom_words(CDB_ATOM_NETLIST& netlist);
