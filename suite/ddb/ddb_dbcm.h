#pragma once
// Chip bundles for delay annotation: the block-connectivity view of the die (a tree of instances:
// one per tile that holds sites, with one child per site; after them one routing block per column
// of a clock sector, holding the pulse muxes and other routing of the fabric tiles there) and the
// bundle that ties it to the
// compile's atom netlist and port-map database. One bundle is loaded at a time.
#include "ccl/ccl_ksym.h"
#include "ddb/ddb_dygr.h"

#include <memory>
#include <optional>
#include <vector>

class CDB_ATOM_NETLIST;
class U2B2_PORT_MAP_DB;

class DBCM_TREE {
public:
    static constexpr int INVALID = -1;
};

class DBCM_INSTANCE {
public:
    int get_id() const { return m_id; }
    // Interned on request, so that a die's many sites fill no symbol table unless asked for.
    KSYM get_name() const;
    int get_parent_id() const { return m_parent; }  // DBCM_TREE::INVALID for a top-level instance
    DEV_ELEMENT_ENUM get_element_enum() const { return DEV_ELEMENT_ENUM(m_kind); }  // DEV_ELEMENT_INVALID for a tile
    DEV_GID get_place_block_gid() const { return m_place_block; }  // DEV_ILLEGAL_GLOBAL_ID for a tile
    int get_x() const { return m_x; }
    int get_y() const { return m_y; }
    int get_z() const { return m_z; }  // -1 for a tile

private:
    friend class DBCM_DEVICE;
    int m_id = DBCM_TREE::INVALID;
    int m_parent = DBCM_TREE::INVALID;
    DEV_GID m_place_block = DEV_ILLEGAL_GLOBAL_ID;
    int m_z = -1;
    uint16_t m_kind = DEV_ELEMENT_INVALID;
    uint16_t m_x = 0;
    uint16_t m_y = 0;
    DYGR_TILE_KIND m_tile_kind = DYGR_TILE_KIND::EMPTY;  // of a tile instance
    bool m_routing = false;                              // a routing block
};

class DBCM_DEVICE {
public:
    // Tile instances are named "<TILE>_X<x>_Y<y>", site instances "<KIND>_X<x>_Y<y>_Z<z>", routing
    // blocks "ROUTING_X<x>_Y<first row of the sector>".
    // A tile's instance comes right before those of its sites, which follow its place blocks in
    // ascending z; the routing blocks come after all tiles.
    explicit DBCM_DEVICE(const DYGR_DIE_INFO* die);
    const DYGR_DIE_INFO* get_die() const { return m_die; }
    int get_num_instances() const { return int(m_place_block_of_instance.size() + m_routing_blocks.size()); }
    // The instance's record, made from the die on request (a die holds millions of sites, so the
    // device keeps only each instance's place block); none for an unknown id.
    std::optional<DBCM_INSTANCE> get_instance(int id) const;
    // The id of the instance with this name; DBCM_TREE::INVALID when none.
    int find_instance(KSYM name) const;
    // The site instance of a place block, and the tile instance of a tile; DBCM_TREE::INVALID when none.
    int get_instance_of_place_block(DEV_GID place_block) const;
    int get_top_level_instance_at(int x, int y) const;
    // The routing block that holds the routing elements of a fabric tile; DBCM_TREE::INVALID when none.
    int get_routing_block_at(int x, int y) const;

private:
    void add_routing_blocks();

    const DYGR_DIE_INFO* m_die;
    // Per tile and site instance, by id: a site's place block; DEV_ILLEGAL_GLOBAL_ID for a tile.
    DYGR_FILL_VECTOR<DEV_GID> m_place_block_of_instance;
    std::vector<int> m_tile_instance;            // per tile, DBCM_TREE::INVALID when the tile holds no site
    std::vector<DBCM_INSTANCE> m_routing_blocks;  // by id, from the end of m_place_block_of_instance on
    std::vector<int> m_routing_block;            // per tile, DBCM_TREE::INVALID outside the fabric
};

// The chip of a bundle: its instances as the delay annotation sees them.
class DBCM_CHIP {
public:
    explicit DBCM_CHIP(const DBCM_DEVICE* device) : m_device(device) {}
    std::optional<DBCM_INSTANCE> get_instance(int id) const { return m_device->get_instance(id); }

private:
    const DBCM_DEVICE* m_device;
};

class DBCM_BUNDLE {
public:
    DBCM_BUNDLE(std::unique_ptr<DBCM_DEVICE> device, CDB_ATOM_NETLIST* netlist, U2B2_PORT_MAP_DB* port_map_db);
    DBCM_DEVICE* get_device() const { return m_device.get(); }
    const DBCM_CHIP* get_chip() const { return &m_chip; }
    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist; }
    void set_atom_netlist(CDB_ATOM_NETLIST* netlist) { m_netlist = netlist; }  // borrowed
    U2B2_PORT_MAP_DB* get_port_map_db() const { return m_port_map_db; }

private:
    std::unique_ptr<DBCM_DEVICE> m_device;
    DBCM_CHIP m_chip;
    CDB_ATOM_NETLIST* m_netlist;
    U2B2_PORT_MAP_DB* m_port_map_db;
};

class DBCM_BUNDLE_SINGLETON {
public:
    static DBCM_BUNDLE* get_bundle();  // null while no bundle is loaded
    // Loads a bundle over the die of a device with the compile's netlist and port maps (borrowed);
    // replaces the bundle loaded before.
    static DBCM_BUNDLE* load_bundle(const DYGR_DIE_INFO* die, CDB_ATOM_NETLIST* netlist, U2B2_PORT_MAP_DB* port_map_db);
    static void unload_bundle();
};
