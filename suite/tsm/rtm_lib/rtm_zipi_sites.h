#pragma once
// The zipi sites of the current device that the engine hands to registers: the short wires that
// may hold a register (the kind the placer uses), minus those the netlist's zipi registers hold
// already. Each site goes to one register only.
#include "ddb/ddb_dev.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_RE_ROUTING;
class ROUTE_DEVICE;

class RTM_ZIPI_SITES {
public:
    explicit RTM_ZIPI_SITES(CDB_ATOM_NETLIST& netlist);
    ~RTM_ZIPI_SITES();

    // No register takes the routing elements the routing's nets use.
    void exclude_routed_elements(const CDB_RE_ROUTING& routing);
    // The free site nearest (in tiles; the lower id on a tie) to the placement of the register's
    // data driver, else of its first placed sink; taken and returned as a location index. -1
    // without a device, a placed neighbour or a free site.
    int32_t take_nearest(const CDB_ATOM_NODE* reg);
    // The first zipi site that a breadth-first walk from the port reaches, along fanouts
    // (downstream) or fanins, a zipi site ending its branch; taken when free. -1 when none.
    int32_t take_first_reached(DEV_GID port, bool downstream);

private:
    bool tile_of(int32_t location, int& x, int& y) const;
    int32_t take(uint32_t node);

    std::shared_ptr<const ROUTE_DEVICE> m_device;
    std::vector<uint32_t> m_sites;  // node ids, ascending
    std::unordered_set<uint32_t> m_taken;
};
