#pragma once
// The placement database: a view over the atom locations of a netlist and the device grid, made
// by the host (init) once the device and the netlist are known. A location index is a place
// block gid (>= 0), -1 for unplaced, or a routing gid with bit 31 set (< -1) for an atom that
// sits on a routing element (a zipi site).
#include "ddb/ddb_dygr.h"

#include <cstdint>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;

class PLACE_DB {
public:
    // The database, null until the first init. A reset database stays, uninitialised and empty,
    // until init or update fills it again.
    static PLACE_DB* get();
    static bool is_initted();
    static PLACE_DB* init(const DYGR_PLACE_INFO* place_info, const DYGR_ROUTE_INFO* route_info, CDB_ATOM_NETLIST* netlist);
    static void reset();

    // Recounts the placed atoms of the netlist (all hierarchy levels when full, else the top
    // netlist's own) and makes the database initialised; recorded in the call journal with the
    // count.
    void update(bool full);
    uint32_t get_num_placed_atoms() const { return m_num_placed; }

    // The tile of a location index: a place block's or a routing element's; (-1, -1) for -1 and
    // for any index the device does not know.
    DYGR_XY get_xy_from_gid(int location_index) const;
    // The sub-location inside the tile: a place block's z, 0 for a routing element (a zipi site
    // holds one register); -1 for -1 and for any index the device does not know.
    int get_sub_location_from_gid(int location_index) const;

    // Places the atom at the location index. The element kind is the location's own when
    // element is ~0u, else the given kind. With check_site, an index that names neither a place
    // block nor a zipi site of the device is refused. False, and nothing changed, when refused or
    // for a null atom.
    bool place_atom(CDB_ATOM_NODE* atom, int location_index, uint32_t element, bool check_site);

private:
    PLACE_DB(const DYGR_PLACE_INFO* place_info, const DYGR_ROUTE_INFO* route_info, CDB_ATOM_NETLIST* netlist)
        : m_place_info(place_info), m_route_info(route_info), m_netlist(netlist) {}

    const DYGR_PLACE_INFO* m_place_info;
    const DYGR_ROUTE_INFO* m_route_info;
    CDB_ATOM_NETLIST* m_netlist;
    uint32_t m_num_placed = 0;
};
