/*
 * Counts a terminal's physical maps and picks out the first one's id.
 */
#include "frame/tavro_port_maps.h"

#include "db/db_u2b2_cdb.h"

#include <iterator>

TAVRO_PHYSICAL_PORTS tavro_physical_ports(const U2B2_PORT_MAP_DB& port_maps, const CDB_ATOM_LOGICAL_PORT& port) {
    const U2B2_PORT_MAP_DB::RANGE maps = port_maps.get(port, U2B2_PORT_MAP_TYPE_PHYSICAL);
    const size_t count = size_t(std::distance(maps.begin(), maps.end()));
    // The count guards begin(), which must not be dereferenced when empty.
    return {count, count ? maps.begin()->port_gid : 0xFFFFFFFFu};
}
