#pragma once
// The chip database entry: the atom netlist being fitted, its routing trees, the chip's routing
// networks (forests of routing-graph node ids, one per network type) and its power-tile settings.
#include "db/db_cdb_atom.h"
#include "db/db_cdb_re.h"
#include "db/db_cdb_routing_model.h"
#include "kgl_forest.h"

#include <array>
#include <cstdint>
#include <set>

enum class CDB_RE_NETWORK_TYPE : uint8_t { CRF = 0, BLC = 1, FCD = 2 };

// The chip's power-tile settings; marking the tiles a fit uses is recorded in the call journal.
class CDB_PWR_TILE_SETTING_INFO {
public:
    void set_used_tiles();
};

class CDB_CHIP_DB_ENTRY {
public:
    explicit CDB_CHIP_DB_ENTRY(int base_family = 0) : m_base_family(base_family) {}

    int get_base_family_enum() const { return m_base_family; }
    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist; }
    // Also attaches the routing to the netlist through its hierarchy (rebinding its terminals).
    void set_atom_netlist(CDB_ATOM_NETLIST* netlist) {
        m_netlist = netlist;
        m_routing.attach_atom_netlist(netlist);
    }
    CDB_RE_ROUTING* get_routing() { return &m_routing; }
    const CDB_RE_ROUTING* get_routing() const { return &m_routing; }

    KGL::FOREST<int32_t, int32_t>* get_network(CDB_RE_NETWORK_TYPE type) { return &m_networks[static_cast<size_t>(type)]; }
    KGL::FOREST<int32_t, int32_t>* get_crf_re_network() { return get_network(CDB_RE_NETWORK_TYPE::CRF); }
    KGL::FOREST<int32_t, int32_t>* get_blc_re_network() { return get_network(CDB_RE_NETWORK_TYPE::BLC); }
    KGL::FOREST<int32_t, int32_t>* get_fcd_re_network() { return get_network(CDB_RE_NETWORK_TYPE::FCD); }

    // The power-tile settings; the look-up is recorded and finds none when the script fails it.
    CDB_PWR_TILE_SETTING_INFO* get_pwr_tile_setting_info();

    // Route-node ids (graph type 0) of routing-constraint ends that a pass marked as hard: the
    // router keeps every tree that holds one as it is.
    std::set<int32_t>& get_crf_routing_constraint_nodes_explicitly_marked_as_hard() { return m_hard_routing_nodes; }
    const std::set<int32_t>& get_crf_routing_constraint_nodes_explicitly_marked_as_hard() const { return m_hard_routing_nodes; }

    // Router slacks kept for the routing: those of the fitted routing, and those of the routing
    // that a reduced partition state hides.
    CDB_RE_PRESSLACK_CONTAINER& get_preserved_router_slacks() { return m_preserved_slacks; }
    CDB_RE_PRESSLACK_CONTAINER& get_preserved_slacks_on_routing_hidden_by_rudi() { return m_hidden_slacks; }

private:
    int m_base_family;
    CDB_ATOM_NETLIST* m_netlist = nullptr;
    CDB_RE_ROUTING m_routing;
    std::array<KGL::FOREST<int32_t, int32_t>, 3> m_networks;
    CDB_PWR_TILE_SETTING_INFO m_pwr_tile_settings;
    CDB_RE_PRESSLACK_CONTAINER m_preserved_slacks;
    CDB_RE_PRESSLACK_CONTAINER m_hidden_slacks;
    std::set<int32_t> m_hard_routing_nodes;
};
