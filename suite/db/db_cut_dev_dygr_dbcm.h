#pragma once
// The device-side view of mapped block ports: from a port-map store (block-connectivity instance
// and port name) to the routing element that serves the port on the instance's place block.
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dygr.h"

#include <memory>

class CUT_DEV_DYGR_DBCM_UTIL {
public:
    CUT_DEV_DYGR_DBCM_UTIL(const DYGR_DIE_INFO* die, const DBCM_DEVICE* dbcm_device) : m_die(die), m_dbcm_device(dbcm_device) {}

    // The routing gid of the port of the store's name on the place block of its instance;
    // DEV_ILLEGAL_GLOBAL_ID for an unknown instance, a tile instance or a block without that port.
    DEV_GID get_top_level_dygr_port_gid(const U2B2_PORT_MAP_STORE& port) const;
    // The top-level block instance that holds the routing element of the gid (bit 31 optional);
    // DBCM_TREE::INVALID for none.
    int get_top_level_dbcm_instance_id(DEV_GID gid) const;

private:
    const DYGR_DIE_INFO* m_die;
    const DBCM_DEVICE* m_dbcm_device;
};

// The view over a die and a block-connectivity device; empty when either is missing.
std::unique_ptr<CUT_DEV_DYGR_DBCM_UTIL> cut_dev_obtain_dygr_dbcm_util(const DYGR_DIE_INFO* die, const DBCM_DEVICE* dbcm_device);
