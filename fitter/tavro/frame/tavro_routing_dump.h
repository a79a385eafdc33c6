#pragma once
// Writes a routing's debug dump into a file, in the view the skip setting asks for (by default
// its default form); a file that cannot be opened gets nothing and nothing is reported.
#include "db/db_cdb_re.h"

#include <string>

void tavro_dump_re_routing(const CDB_RE_ROUTING& routing, const std::string& file_name, CDB_RE_ROUTING_ZIPI_SKIP skip = {});
