#pragma once
// Placement questions of the change manager: which site kind holds an atom, whether a location
// index may hold it, and a free site of its kind in a tile.
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dygr.h"

#include <cstdint>
#include <optional>

// The placement-site kind of an atom; DEV_ELEMENT_INVALID for atoms that take no site (ports,
// constants, blackboxes).
DEV_ELEMENT_ENUM vcm_site_kind_of(const CDB_ATOM_NODE* atom);

// The element kind the atom takes at the location index: -1 (unplaced) is always allowed and has
// no kind; a place block of the atom's site kind; a zipi site of the routing for a zipi-marked
// register. None when the location cannot hold the atom.
std::optional<uint32_t> vcm_location_element(const CDB_ATOM_NODE* atom, int32_t location, const DYGR_DIE_INFO& die);

// The first place block of the tile (in ascending z) of the atom's site kind that no atom of the
// netlist (any level) occupies; none when the tile has no such block. A tile at the die's left or
// right edge (an I/O tile) without any site of the kind stands for the nearest core tile of its
// row that has such sites.
std::optional<int32_t> vcm_free_site_at(const CDB_ATOM_NODE* atom, DYGR_XY xy, const CDB_ATOM_NETLIST& netlist,
                                        const DYGR_PLACE_INFO& place_info);
