#pragma once
// The port-map view that routers of dedicated connections read: the block ports an output or
// input terminal is mapped to, by map type, in the order the port-map database holds them.
#include "db/db_u2b2_cdb.h"

#include <memory>
#include <vector>

class U2B2_PORT_MAP_INTERFACE {
public:
    using PORTS = std::vector<U2B2_PORT_MAP_STORE>;

    // A view of the database (borrowed); null for a null database. No directives are known.
    static std::unique_ptr<U2B2_PORT_MAP_INTERFACE> get_instance(const U2B2_PORT_MAP_DB* port_map_db,
                                                                 const void* directives = nullptr);
    // Drops the process-wide interface of the compile; recorded in the call journal.
    static void destroy_instance();

    PORTS get_ports(const CDB_ATOM_OTERM* oterm, U2B2_PORT_MAP_TYPE_ENUM type) const;
    PORTS get_ports(const CDB_ATOM_ITERM* iterm, U2B2_PORT_MAP_TYPE_ENUM type) const;

private:
    explicit U2B2_PORT_MAP_INTERFACE(const U2B2_PORT_MAP_DB* port_map_db) : m_port_map_db(port_map_db) {}
    PORTS ports_of(const CDB_ATOM_LOGICAL_PORT& port, U2B2_PORT_MAP_TYPE_ENUM type) const;

    const U2B2_PORT_MAP_DB* m_port_map_db;
};
