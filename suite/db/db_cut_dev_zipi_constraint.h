#pragma once
// Zipi location constraints of the compile: a location text that names a routing element
// ("KIND:PORT@(x,y)", as DYGR_ROUTE_INFO::get_gid_name spells it) translates to that element's
// routing gid. The names are read from the current device on the first translation.
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dev_family.h"

#include <string>
#include <string_view>
#include <unordered_map>

class DYGR_ROUTE_INFO;

class CUT_DEV_ZIPI_CONSTRAINT_UTIL {
public:
    // With use_current_device false (or no current device) every text translates to nothing.
    CUT_DEV_ZIPI_CONSTRAINT_UTIL(DEV_FAMILY_ENUM family, bool use_current_device);
    // The routing gid the text names; DEV_ILLEGAL_GLOBAL_ID for any other text.
    DEV_GID translate_location_string_to_gid(std::string_view text);

private:
    const DYGR_ROUTE_INFO* m_route_info = nullptr;
    bool m_names_loaded = false;
    std::unordered_map<std::string, DEV_GID> m_gid_by_name;
};
