#pragma once
// Debug names of atom types and port types ("FF", "DATAA", "REGOUT", ...). A value without a
// name prints as its kind and number ("PORT_77", "OPORT_77").
#include "db/db_cdb_atom_types.h"

#include <string>

class DBS_TRANSLATOR {
public:
    static std::string get_debug_string_name(CDB_ATOM_TYPE type);
    static std::string get_debug_string_name(DB_INPUT_PORT_TYPE type);
    static std::string get_debug_string_name(DB_OUTPUT_PORT_TYPE type);
};
