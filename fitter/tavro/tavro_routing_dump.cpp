/*
 * Writes the routing's debug text over any earlier content; stream failures go unreported.
 */
#include "tavro_routing_dump.h"

#include <fstream>

void tavro_dump_re_routing(const CDB_RE_ROUTING& routing, const std::string& file_name) {
    std::ofstream stream(file_name, std::ios::out);
    routing.debug_dump(stream, CDB_RE_ROUTING_ZIPI_SKIP{});
    stream.close();
}
