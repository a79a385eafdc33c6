#pragma once
// Connections through zipi registers that have no location yet (registers that depopulation left
// for the route stage's repopulation). The full route of a chip routes each sink beyond such
// registers from their non-zipi driver, as a sink of the driver's net, and picks zipi sites along
// that path for the registers: the locations wanted for them, which the host hands to the zipi
// placement along routed connections. The registers' own connections wait for their sites.
#include "fitter/route/fitter_route_device.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

// A zipi-marked register whose location index is -1.
bool route_is_unsited_zipi_register(const CDB_ATOM_NODE* atom);

// A sink beyond unsited zipi registers, with those registers (the one the driver feeds first).
struct ROUTE_ZIPI_STRETCH {
    CDB_ATOM_ITERM* sink = nullptr;
    std::vector<const CDB_ATOM_NODE*> registers;
};

// The sinks that the output reaches through the data inputs of unsited zipi registers, in fanout
// order, depth first; none for an unsited register's own output.
std::vector<ROUTE_ZIPI_STRETCH> route_zipi_stretches_of(CDB_ATOM_OTERM* driver);

// A routed sink beyond unsited zipi registers and the locations wanted for them, the register
// that drives the sink first.
struct ROUTE_ZIPI_SINK {
    CDB_ATOM_ITERM* sink = nullptr;
    std::vector<int32_t> locations;
};

// The sinks of one net whose paths pass each element. A register may sit only where every sink
// passing there is reached through that register (and the registers before it): its site ends
// the paths to its data input and starts those from its output.
class ROUTE_ZIPI_NET_USE {
public:
    // The path of a sink of the net; `way` is null for a sink the net drives directly.
    void add(const std::vector<uint32_t>& path, const ROUTE_ZIPI_STRETCH* way);
    // Whether a path of the net passes the element.
    bool passes(uint32_t node) const;
    // Whether the element may hold the register of index `reg` of the stretch.
    bool may_hold(uint32_t node, const ROUTE_ZIPI_STRETCH& way, size_t reg) const;

private:
    std::unordered_map<uint32_t, std::vector<const ROUTE_ZIPI_STRETCH*>> m_users;
};

// Picks the registers' sites along routed paths: a free zipi site on a short wire (where registers
// placed freely go; not forbidden, held by no register, passed only by the paths through the
// register) whose clock input carries no other clock, on the path, else one that an element of
// the path reaches over at most DETOUR_WIRES elements that no other net uses, else a long wire
// (a register there has a delay chain) reached so. A register keeps the site it got on an earlier
// path.
// Deterministic for a fixed order of calls.
class ROUTE_ZIPI_SITE_PICKER {
public:
    // `in_use` tells the elements that the routing uses.
    ROUTE_ZIPI_SITE_PICKER(const ROUTE_DEVICE& device, std::function<bool(uint32_t)> in_use)
        : m_device(device), m_in_use(std::move(in_use)) {}
    // A placed register sits on the element.
    void hold_site(uint32_t node) { m_held.insert(node); }
    // The input element is the sink of the net (a clock input carries that clock).
    void note_input(uint32_t node, const CDB_ATOM_OTERM* net) { m_input_net.emplace(node, net); }
    // Sites for the stretch's registers on the path (the driver's source element, then the
    // elements to the sink's element), spread along it in the registers' order; none when the path
    // and its surroundings lack them.
    std::optional<ROUTE_ZIPI_SINK> pick(const ROUTE_ZIPI_STRETCH& stretch, const std::vector<uint32_t>& path,
                                        const ROUTE_ZIPI_NET_USE& use);

private:
    // The register's clock input at the site is free or carries the register's clock already.
    bool clock_fits(const CDB_ATOM_NODE* reg, uint32_t site) const;
    // A usable site on a short wire (or a long one, when asked).
    bool usable(const ROUTE_ZIPI_STRETCH& stretch, size_t reg, uint32_t node, const ROUTE_ZIPI_NET_USE& use, bool long_wires) const;
    // The nearest free usable site, breadth first, that `from` reaches over free elements and
    // those of the net.
    std::optional<uint32_t> site_off_path(const ROUTE_ZIPI_STRETCH& stretch, size_t reg, uint32_t from, const ROUTE_ZIPI_NET_USE& use,
                                          bool long_wires) const;

    static constexpr int DETOUR_WIRES = 3;
    void take(const CDB_ATOM_NODE* reg, uint32_t site);

    const ROUTE_DEVICE& m_device;
    std::function<bool(uint32_t)> m_in_use;
    std::unordered_set<uint32_t> m_held;
    std::unordered_map<uint32_t, const CDB_ATOM_OTERM*> m_input_net;
    std::unordered_map<const CDB_ATOM_NODE*, uint32_t> m_site_of;
};
