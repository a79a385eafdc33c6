#pragma once
// Port translation: rewrites the chip routing so that the trees of nets that start or end at
// periphery blocks reach those blocks through the device routing graph. A terminal maps through
// the port map to ports of placed blocks; from each port a chain of dedicated (non-CRF) routing
// elements leads to the core routing fabric, found by a walk that accepts single continuations
// only, and its elements are inserted into the net's tree (with virtual sources and sinks where
// the tree has no end yet).
//
// The context borrows everything it holds and lives for one call of its user: the stage driver
// (run), and the periphery-core transfer placement (place blocks and dedicated paths).
#include "ktl_dense_hash.h"
#include "ktl_dense_hash_set.h"

#include "ddb/ddb_dygr.h"

#include <list>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
class DBCM_DEVICE;
class DEV_DEVICE;
class FITCC_ENV;
class U2B2_PORT_MAP_DB;

class TAVRO_PORT_TRANSLATION {
public:
    using GID_SET = KTL::DENSE_HASH_SET<unsigned>;
    using GID_RANGE_FUNCTION = DYGR_GID_ITERATOR (DYGR_ROUTE_INFO::*)(DEV_GID) const;

    // Fatal internal errors without a chip database entry or a loaded block-connectivity bundle.
    explicit TAVRO_PORT_TRANSLATION(FITCC_ENV* env);

    // The simple FCD router where the family asks for it, then translate_ports.
    void run();
    void translate_ports();

    // Port gids of a terminal (the port type, falling back to type 3), appended or inserted; a
    // null terminal does nothing.
    void map_iterm_port_gids(const CDB_ATOM_ITERM* iterm, BLC_PORT_TYPE port_type, std::vector<unsigned>& gids) const;
    void map_iterm_port_gids(const CDB_ATOM_ITERM* iterm, BLC_PORT_TYPE port_type, GID_SET& gids) const;
    void map_oterm_port_gids(const CDB_ATOM_OTERM* oterm, BLC_PORT_TYPE port_type, std::vector<unsigned>& gids) const;
    void map_oterm_port_gids(const CDB_ATOM_OTERM* oterm, BLC_PORT_TYPE port_type, GID_SET& gids) const;

    // The place block at the location of a block-connectivity instance.
    unsigned get_place_block_gid(unsigned instance_id) const;

    // Appends the single-continuation path from start (start first) towards the CRF, over the
    // neighbours the two range functions give; emptied on a fork or a dead end.
    void siso_walk(std::vector<unsigned>& path, unsigned start, const GID_SET& stop, GID_RANGE_FUNCTION begin_range,
                   GID_RANGE_FUNCTION end_range) const;
    // The walk from the gid with no stop set, reversed (the far end first); empty on a fork.
    std::list<unsigned> get_siso_fanin_path(unsigned gid) const;
    std::list<unsigned> get_siso_fanout_path(unsigned gid) const;

    // False for core atoms (logic cells and modules, core registers, LUTRAM, RAM, MAC) and for
    // registers marked for a LAB.
    static bool is_translatable_atom(const CDB_ATOM_NODE* atom);
    void print_gid(unsigned gid) const;

private:
    template <typename TERM, typename OUT>
    void map_term_port_gids(const TERM* term, BLC_PORT_TYPE port_type, OUT& gids) const;
    std::list<unsigned> reversed_walk(unsigned gid, GID_RANGE_FUNCTION begin_range, GID_RANGE_FUNCTION end_range) const;

    bool m_verbose;
    bool m_ignore_te_test_atoms;
    DYGR_DIE_INFO* m_die_info;
    DYGR_PLACE_INFO* m_place_info;
    DYGR_ROUTE_INFO* m_route_info;
    CDB_CHIP_DB_ENTRY* m_chip_db_entry;
    CDB_ATOM_NETLIST* m_atom_netlist;
    DBCM_DEVICE* m_dbcm_device;
    U2B2_PORT_MAP_DB* m_port_map_db;
    DEV_DEVICE* m_device;
};
