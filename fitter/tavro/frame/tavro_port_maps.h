#pragma once
// The physical block ports that a terminal is mapped to in a port-map database.
#include "db/db_cdb_atom_term.h"

#include <cstddef>
#include <cstdint>

class U2B2_PORT_MAP_DB;

struct TAVRO_PHYSICAL_PORTS {
    size_t count;        // the terminal's maps of the physical type
    uint32_t first_gid;  // the routing-graph id of the first of them; 0xFFFFFFFF when there is none
};
TAVRO_PHYSICAL_PORTS tavro_physical_ports(const U2B2_PORT_MAP_DB& port_maps, const CDB_ATOM_LOGICAL_PORT& port);
