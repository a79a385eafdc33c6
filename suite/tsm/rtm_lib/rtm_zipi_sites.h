#pragma once
// The zipi sites of the current device that the engine hands to registers: the short wires that
// may hold a register (the kind the placer uses), minus those the netlist's zipi registers hold
// already. Each site goes to one register only, and as placement requires, an input element
// serves one net: a site whose clock input feeds a register of another clock is not handed to
// the register.
#include "ddb/ddb_dev.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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
    // data driver, else of its first placed sink, whose input elements no other net feeds; taken
    // and returned as a location index. -1 without a device, a placed neighbour or such a site.
    int32_t take_nearest(const CDB_ATOM_NODE* reg);
    // The first zipi site that a breadth-first walk from the port reaches, along fanouts
    // (downstream) or fanins, a zipi site ending its branch; taken when free. The device's
    // forbidden elements end their branch unused. -1 when none.
    int32_t take_first_reached(DEV_GID port, bool downstream);

private:
    bool tile_of(int32_t location, int& x, int& y) const;
    int32_t take(uint32_t node);
    // The routing elements of the atom's driven input terminals at the location, each with its net.
    std::vector<std::pair<uint32_t, const CDB_ATOM_OTERM*>> input_elements(const CDB_ATOM_NODE* atom, int32_t location) const;
    // Whether each input element of the register at the site is free or fed by the same net.
    bool inputs_fit(const CDB_ATOM_NODE* reg, uint32_t site) const;

    std::shared_ptr<const ROUTE_DEVICE> m_device;
    std::vector<uint32_t> m_sites;  // node ids, ascending
    std::unordered_set<uint32_t> m_taken;
    std::unordered_map<uint32_t, const CDB_ATOM_OTERM*> m_input_nets;  // by the placed atoms' input elements
};
