#pragma once
// The project-database model of a partition's U2B2 data: its port map and its atom locations by
// atom id. A state holds it under its type string.
#include "db/db_kdb.h"
#include "db/db_u2b2_cdb.h"
#include "db/db_u2b2_cfg.h"

#include <map>
#include <memory>
#include <string>

class U2B2_MAPPING_MODEL : public KDB_MODEL {
public:
    static const std::string s_model_type_string;

    const std::string& get_type() const override { return s_model_type_string; }
    std::unique_ptr<KDB_MODEL> clone() const override;

    U2B2_PORT_MAP_DB& get_port_map() { return m_port_map; }
    const U2B2_PORT_MAP_DB& get_port_map() const { return m_port_map; }
    std::map<unsigned, U2B2_COORD>& get_locations() { return m_locations; }
    const std::map<unsigned, U2B2_COORD>& get_locations() const { return m_locations; }

private:
    U2B2_PORT_MAP_DB m_port_map;
    std::map<unsigned, U2B2_COORD> m_locations;
};
