/*
 * Lets a routing write its debug dump to a named file, replacing any earlier content there.
 */
#include "frame/tavro_routing_dump.h"

#include "frame/tavro_file_streams.h"

void tavro_dump_re_routing(const CDB_RE_ROUTING& routing, const std::string& file_name, CDB_RE_ROUTING_ZIPI_SKIP skip) {
    std::vorlig_ofstream stream;
    stream.open(file_name.c_str(), std::ios::out, TAVRO_SHARE_ANY);
    routing.debug_dump(stream, skip);
    stream.close();
}
