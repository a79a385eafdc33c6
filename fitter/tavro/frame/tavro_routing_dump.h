#pragma once
// Writes a routing's debug dump (the skip view) into a file; a file that cannot be opened gets
// nothing and nothing is reported.
#include "db/db_cdb_re.h"

#include <string>

void tavro_dump_re_routing(const CDB_RE_ROUTING& routing, const std::string& file_name);
