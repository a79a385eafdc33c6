/*
 * Builds and deep-copies the model of a partition's routing, and merges the slack records of
 * several partitions into one container. Forests arrive as raw pointers whose position is their
 * network type, and clone sends its copies through the same constructor. The copy has its own
 * forests and routing but points to the same netlist.
 */
#include "db/db_cdb_routing_model.h"

#include <unordered_set>

const std::string CDB_ROUTING_MODEL::s_model_type_string = "CDB_ROUTING_MODEL";

CDB_RE_PRESSLACK_CONTAINER CDB_RE_PRESSLACK_UTIL::merge_partition_slacks(const std::vector<const CDB_RE_PRESSLACK_CONTAINER*>& containers,
                                                                         const CDB_RE_ROUTING* chip_routing) {
    CDB_RE_PRESSLACK_CONTAINER merged;
    std::unordered_set<uint32_t> seen;
    for (const CDB_RE_PRESSLACK_CONTAINER* container : containers) {
        if (!container) continue;
        for (const CDB_RE_PRESSLACK& record : *container) {
            if (chip_routing && chip_routing->wire_table.find(record.element) == chip_routing->wire_table.end()) continue;
            // Records 5 with setup slack 10, then 5 with -3 and 8 with 4, give 5 with 10 and 8
            // with 4: insert reports the second 5 as already seen.
            if (seen.insert(record.element).second) merged.add(record);
        }
    }
    return merged;
}

CDB_ROUTING_MODEL::CDB_ROUTING_MODEL(const std::vector<FOREST*>& networks) {
    for (size_t type = 0; type < networks.size() && type < NUM_NETWORK_TYPES; ++type) m_networks[type].reset(networks[type]);
}

std::unique_ptr<KDB_MODEL> CDB_ROUTING_MODEL::clone() const {
    std::vector<FOREST*> networks;
    // An absent network is passed on as null, so that the later ones keep their index.
    for (const std::unique_ptr<FOREST>& network : m_networks) networks.push_back(network ? new FOREST(*network) : nullptr);
    auto copy = std::make_unique<CDB_ROUTING_MODEL>(networks);
    copy->copy_path_from(*this);
    copy->m_netlist = m_netlist;
    if (m_routing) copy->m_routing = std::make_unique<CDB_RE_ROUTING>(*m_routing);
    copy->m_dangling_wires = m_dangling_wires;
    copy->m_tile_settings = m_tile_settings;
    copy->m_tile_usage = m_tile_usage;
    copy->m_voltages = m_voltages;
    copy->m_presslack = m_presslack;
    return copy;
}
