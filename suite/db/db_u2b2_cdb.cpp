/*
 * Maps a logical port, keyed by atom id, port and literal, to a container of port map stores. add
 * fills the containers and merge copies those of another database into them; get returns a range
 * limited to one map type. The interface class sits on top: it turns an atom terminal into a
 * logical port, queries the database and returns the stores as a collection of its own.
 */
#include "db/db_u2b2_cdb.h"

#include "db/db_u2b2_port_map_interface.h"
#include "ddb/ddb_dbcm.h"
#include "stand_in/stand_in_journal.h"

#include <fstream>

void U2B2_PORT_MAP_DB::add(const CDB_ATOM_LOGICAL_PORT& port, const U2B2_PORT_MAP_STORE& store) {
    m_containers[KEY{port.atom_id, port.port, port.literal}].add(store);
}

U2B2_PORT_MAP_DB::RANGE U2B2_PORT_MAP_DB::get(const CDB_ATOM_LOGICAL_PORT& port, U2B2_PORT_MAP_TYPE_ENUM type) const {
    using ITERATOR = U2B2_PORT_MAP_CONTAINER::iterator_wrapper;
    auto found = m_containers.find(KEY{port.atom_id, port.port, port.literal});
    // An unknown port has no container to point at, so it gets default-made iterators; find,
    // unlike operator[], adds no entry for it.
    if (found == m_containers.end()) return {ITERATOR(), ITERATOR()};
    return {ITERATOR::first(&found->second, type), ITERATOR::end(&found->second, type)};
}

std::unique_ptr<U2B2_PORT_MAP_INTERFACE> U2B2_PORT_MAP_INTERFACE::get_instance(const U2B2_PORT_MAP_DB* port_map_db,
                                                                               const void*) {
    if (!port_map_db) return nullptr;
    return std::unique_ptr<U2B2_PORT_MAP_INTERFACE>(new U2B2_PORT_MAP_INTERFACE(port_map_db));
}

U2B2_PORT_MAP_INTERFACE::PORTS U2B2_PORT_MAP_INTERFACE::get_ports(const CDB_ATOM_OTERM* oterm,
                                                                  U2B2_PORT_MAP_TYPE_ENUM type) const {
    return oterm ? ports_of(CDB_ATOM_LOGICAL_PORT(oterm), type) : PORTS{};
}

U2B2_PORT_MAP_INTERFACE::PORTS U2B2_PORT_MAP_INTERFACE::get_ports(const CDB_ATOM_ITERM* iterm,
                                                                  U2B2_PORT_MAP_TYPE_ENUM type) const {
    return iterm ? ports_of(CDB_ATOM_LOGICAL_PORT(iterm), type) : PORTS{};
}

U2B2_PORT_MAP_INTERFACE::PORTS U2B2_PORT_MAP_INTERFACE::ports_of(const CDB_ATOM_LOGICAL_PORT& port,
                                                                 U2B2_PORT_MAP_TYPE_ENUM type) const {
    const U2B2_PORT_MAP_DB::RANGE stores = m_port_map_db->get(port, type);
    // Builds the result from the range, so the caller gets a collection rather than iterators into
    // the database.
    return PORTS(stores.begin(), stores.end());
}

void U2B2_PORT_MAP_DB::merge(const U2B2_PORT_MAP_DB& other) {
    for (const auto& [key, container] : other.m_containers) {
        // Creates the container if this database lacks the key; otherwise the other's stores are
        // added to those present.
        U2B2_PORT_MAP_CONTAINER& target = m_containers[key];
        for (uint32_t i = 0; i < container.num_stores(); ++i) target.add(container.stores()[i]);
    }
}

bool U2B2_PORT_MAP_DB::debug_dump(const std::string& file_name, U2B2_PORT_MAP_TYPE_ENUM type,
                                  const DBCM_DEVICE* device) const {
    // Replaces an existing file. The device line is written even when no store matches the type.
    std::ofstream file(file_name, std::ios::trunc);
    if (!file) return false;
    file << "device instances " << (device ? device->get_num_instances() : 0) << "\n";
    for (const auto& [key, container] : m_containers) {
        for (uint32_t i = 0; i < container.num_stores(); ++i) {
            const U2B2_PORT_MAP_STORE& store = container.stores()[i];
            if (!U2B2_PORT_MAP_CONTAINER::has_type(store, type)) continue;
            // A store under key (7, 2, 0) starts its line with "7:2:0 -> ".
            file << std::get<0>(key) << ":" << std::get<1>(key) << ":" << std::get<2>(key) << " -> " << store.instance_id
                 << " " << store.port_name << " " << store.port_gid << "\n";
        }
    }
    // Stream errors stick, so a write that failed further up still shows here.
    return static_cast<bool>(file);
}

// Only records the call; the object itself is freed by the unique_ptr from get_instance.
void U2B2_PORT_MAP_INTERFACE::destroy_instance() { journal_record("U2B2_PORT_MAP_INTERFACE::destroy_instance"); }
