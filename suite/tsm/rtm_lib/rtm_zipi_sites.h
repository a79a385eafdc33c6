#pragma once
// The zipi sites of the current device that the engine hands to registers: the short wires that
// may hold a register (the kind the placer uses), minus those the netlist's zipi registers hold
// already. Each site goes to one register only.
#include "ddb/ddb_dev.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_RE_ROUTING;
class ROUTE_DEVICE;

class RTM_ZIPI_SITES {
public:
    explicit RTM_ZIPI_SITES(CDB_ATOM_NETLIST& netlist);
    ~RTM_ZIPI_SITES();

    // No register takes the routing elements the routing's nets use.
    void exclude_routed_elements(const CDB_RE_ROUTING& routing);
    // The free site nearest (in tiles; the lower id on a tie) to the placement of the register's
    // data driver, else of its first placed sink, whose clock input no register of another clock
    // uses (the input carries one clock net); taken and returned as a location index. -1 without
    // a device, a placed neighbour or a free site.
    int32_t take_nearest(const CDB_ATOM_NODE* reg);
    // The first zipi site that a breadth-first walk from the port reaches, along fanouts
    // (downstream) or fanins, a zipi site ending its branch; taken when free. The device's
    // forbidden elements end their branch unused. -1 when none.
    int32_t take_first_reached(DEV_GID port, bool downstream);

private:
    bool tile_of(int32_t location, int& x, int& y) const;
    int32_t take(uint32_t node);
    static const CDB_ATOM_OTERM* clock_of(const CDB_ATOM_NODE* reg);
    // The routing element the register's clock enters at the site; none without a clock.
    std::optional<uint32_t> clock_input_at(const CDB_ATOM_NODE* reg, uint32_t site) const;
    void note_clock(const CDB_ATOM_NODE* reg, uint32_t site);
    bool clock_input_free_for(const CDB_ATOM_NODE* reg, uint32_t site) const;

    std::shared_ptr<const ROUTE_DEVICE> m_device;
    std::vector<uint32_t> m_sites;  // node ids, ascending
    std::unordered_set<uint32_t> m_taken;
    std::unordered_map<uint32_t, const CDB_ATOM_OTERM*> m_clock_inputs;  // clock input -> the clock net on it
};
