#include "db/db_u2b2_cdb.h"

void U2B2_PORT_MAP_DB::add(const CDB_ATOM_LOGICAL_PORT& port, const U2B2_PORT_MAP_STORE& store) {
    m_containers[KEY{port.atom_id, port.port, port.literal}].add(store);
}

U2B2_PORT_MAP_DB::RANGE U2B2_PORT_MAP_DB::get(const CDB_ATOM_LOGICAL_PORT& port, U2B2_PORT_MAP_TYPE_ENUM type) const {
    using ITERATOR = U2B2_PORT_MAP_CONTAINER::iterator_wrapper;
    auto found = m_containers.find(KEY{port.atom_id, port.port, port.literal});
    if (found == m_containers.end()) return {ITERATOR(), ITERATOR()};
    return {ITERATOR::first(&found->second, type), ITERATOR::end(&found->second, type)};
}
