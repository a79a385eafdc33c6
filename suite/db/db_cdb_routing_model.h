#pragma once
// The project-database model of a partition's routing: three network forests (by NETWORK_TYPES,
// each may be absent), the routing trees, the netlist they belong to (not owned), the dangling
// wires, optional power-tile settings and tile usage, the supply voltages and the preserved
// router slacks. The model owns its forests, routing, settings and usage.
#include "db/db_cdb_re.h"
#include "db/db_kdb.h"
#include "kgl_forest.h"
#include "ktl_bool_vector.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A router slack kept from a preserved compile: a routing element (its element word) and the
// setup and hold slacks in picoseconds.
struct CDB_RE_PRESSLACK {
    uint32_t element = 0;
    int32_t setup_slack = 0;
    int32_t hold_slack = 0;
    bool operator==(const CDB_RE_PRESSLACK&) const = default;
};

class CDB_RE_PRESSLACK_CONTAINER {
public:
    void add(const CDB_RE_PRESSLACK& record) { m_records.push_back(record); }
    std::vector<CDB_RE_PRESSLACK>::const_iterator begin() const { return m_records.begin(); }
    std::vector<CDB_RE_PRESSLACK>::const_iterator end() const { return m_records.end(); }
    size_t size() const { return m_records.size(); }

private:
    std::vector<CDB_RE_PRESSLACK> m_records;
};

class CDB_RE_PRESSLACK_UTIL {
public:
    // The records of the containers in order, the first record of an element winning; with a
    // chip routing, only records of wires that routing holds.
    static CDB_RE_PRESSLACK_CONTAINER merge_partition_slacks(const std::vector<const CDB_RE_PRESSLACK_CONTAINER*>& containers,
                                                             const CDB_RE_ROUTING* chip_routing);
};

enum CDB_PWR_TILE_SETTING_ENUM : int { CDB_PWR_TILE_SETTING_OFF = 0, CDB_PWR_TILE_SETTING_LOW = 1, CDB_PWR_TILE_SETTING_HIGH = 2 };

class CDB_ROUTING_MODEL : public KDB_MODEL {
public:
    using FOREST = KGL::FOREST<int32_t, int32_t>;
    enum NETWORK_TYPES : int { CRF = 0, BLC = 1, FCD = 2, NUM_NETWORK_TYPES = 3 };
    static const std::string s_model_type_string;

    // Takes ownership of the forests (up to three, by network type; null: absent).
    explicit CDB_ROUTING_MODEL(const std::vector<FOREST*>& networks);
    const std::string& get_type() const override { return s_model_type_string; }
    std::unique_ptr<KDB_MODEL> clone() const override;

    FOREST* get_network(NETWORK_TYPES type) const { return type < NUM_NETWORK_TYPES ? m_networks[type].get() : nullptr; }
    CDB_ATOM_NETLIST* get_netlist() const { return m_netlist; }
    void set_netlist(CDB_ATOM_NETLIST* netlist) { m_netlist = netlist; }
    CDB_RE_ROUTING* get_routing() const { return m_routing.get(); }
    void set_routing(CDB_RE_ROUTING* routing) { m_routing.reset(routing); }  // takes ownership

    std::vector<uint32_t>& get_dangling_wires() { return m_dangling_wires; }
    const std::vector<CDB_PWR_TILE_SETTING_ENUM>* get_tile_settings() const { return m_tile_settings ? &*m_tile_settings : nullptr; }
    void set_tile_settings(const std::vector<CDB_PWR_TILE_SETTING_ENUM>& settings) { m_tile_settings = settings; }
    const KTL_BOOL_VECTOR* get_tile_usage() const { return m_tile_usage ? &*m_tile_usage : nullptr; }
    void set_tile_usage(const KTL_BOOL_VECTOR& usage) { m_tile_usage = usage; }
    const std::vector<std::vector<std::vector<int>>>& get_power_supply_voltages() const { return m_voltages; }
    void set_power_supply_voltages(const std::vector<std::vector<std::vector<int>>>& voltages) { m_voltages = voltages; }
    CDB_RE_PRESSLACK_CONTAINER& get_presslack() { return m_presslack; }
    const CDB_RE_PRESSLACK_CONTAINER& get_presslack() const { return m_presslack; }

private:
    std::unique_ptr<FOREST> m_networks[NUM_NETWORK_TYPES];
    CDB_ATOM_NETLIST* m_netlist = nullptr;
    std::unique_ptr<CDB_RE_ROUTING> m_routing;
    std::vector<uint32_t> m_dangling_wires;
    std::optional<std::vector<CDB_PWR_TILE_SETTING_ENUM>> m_tile_settings;
    std::optional<KTL_BOOL_VECTOR> m_tile_usage;
    std::vector<std::vector<std::vector<int>>> m_voltages;
    CDB_RE_PRESSLACK_CONTAINER m_presslack;
};
