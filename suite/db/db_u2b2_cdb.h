#pragma once
// Port maps: which block ports of the device an atom terminal is mapped to, by map type. A
// container holds the stores of one terminal: a single store inline, or an array of them. The
// module walks the stores of one type with U2B2_PORT_MAP_CONTAINER::iterator_wrapper
// (u2b2_port_map_sys.h).
#include "db/db_cdb_atom_term.h"

#include <boost/range/iterator_range.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class DBCM_DEVICE;

enum U2B2_PORT_MAP_TYPE_ENUM : uint32_t {
    U2B2_PORT_MAP_TYPE_LOGICAL = 0,
    U2B2_PORT_MAP_TYPE_PHYSICAL = 1,
    U2B2_PORT_MAP_TYPE_COUNT = 2,
};

// One mapped block port: the map types it belongs to (bit per type), the block instance, the
// port's name symbol and its global id in the routing graph.
struct U2B2_PORT_MAP_STORE {
    uint32_t type_bits = 0;
    uint32_t instance_id = 0;
    uint32_t port_name = 0;
    uint32_t port_gid = 0xFFFFFFFFu;
};

class U2B2_PORT_MAP_CONTAINER {
public:
    class iterator_wrapper;

    void add(const U2B2_PORT_MAP_STORE& store) { m_stores.push_back(store); }
    bool is_single_elem() const { return m_stores.size() == 1; }
    uint32_t num_stores() const { return static_cast<uint32_t>(m_stores.size()); }
    const U2B2_PORT_MAP_STORE* stores() const { return m_stores.data(); }
    static bool has_type(const U2B2_PORT_MAP_STORE& store, U2B2_PORT_MAP_TYPE_ENUM type) {
        return (store.type_bits >> type & 1u) != 0;
    }

private:
    std::vector<U2B2_PORT_MAP_STORE> m_stores;
};

class U2B2_PORT_MAP_DB {
public:
    using RANGE = boost::iterator_range<U2B2_PORT_MAP_CONTAINER::iterator_wrapper>;

    void add(const CDB_ATOM_LOGICAL_PORT& port, const U2B2_PORT_MAP_STORE& store);
    // The stores of the terminal that have the type; empty for an unmapped terminal.
    RANGE get(const CDB_ATOM_LOGICAL_PORT& port, U2B2_PORT_MAP_TYPE_ENUM type) const;
    bool empty() const { return m_containers.empty(); }
    void reset() { m_containers.clear(); }
    // Adds the other database's stores after this one's, terminal by terminal.
    void merge(const U2B2_PORT_MAP_DB& other);
    // One line per mapped terminal and store of the map type, in terminal order, written to the
    // file (created or replaced); the device is named by its instance count. False when the file
    // cannot be written.
    bool debug_dump(const std::string& file_name, U2B2_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) const;

private:
    using KEY = std::tuple<uint32_t, uint32_t, uint16_t>;
    std::map<KEY, U2B2_PORT_MAP_CONTAINER> m_containers;
};

#include "u2b2_port_map_sys.h"
