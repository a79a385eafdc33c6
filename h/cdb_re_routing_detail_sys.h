#pragma once
// The atom terminal behind a port-table entry of a routing, checked for its kind.
#include "db/db_cdb_re.h"

#include <cstddef>
#include <cstdint>

namespace cdb_re_routing_detail {
// Stops unless the entry exists with the kind and the port and terminal tables have one length.
inline const void* checked_terminal(const CDB_RE_ROUTING& routing, int32_t port_id, CDB_RE_PORT_KIND kind,
                                    const char* kind_condition, int kind_line) {
    const auto index = static_cast<size_t>(port_id);
    if (port_id < 0 || index >= routing.port_info.size() || routing.port_info[index].kind != kind) {
        tavro_internal_error(kind_condition, TAVRO_SOURCE_FILE, kind_line);
    }
    if (routing.ports.size() != routing.port_info.size()) {
        tavro_internal_error("ports.size() == port_info.size()", TAVRO_SOURCE_FILE, 61);
    }
    return routing.port_info[index].terminal;
}
}  // namespace cdb_re_routing_detail

// The input terminal of an input-port entry.
inline const CDB_ATOM_ITERM* cdb_re_routing_input_port_of(const CDB_RE_ROUTING& routing, int32_t port_id) {
    return static_cast<const CDB_ATOM_ITERM*>(cdb_re_routing_detail::checked_terminal(
        routing, port_id, CDB_RE_PORT_KIND::INPUT, "port_info[port_id].is_input_atom_port()", 48));
}

// The output terminal of an output-port entry.
inline const CDB_ATOM_OTERM* cdb_re_routing_output_port_of(const CDB_RE_ROUTING& routing, int32_t port_id) {
    return static_cast<const CDB_ATOM_OTERM*>(cdb_re_routing_detail::checked_terminal(
        routing, port_id, CDB_RE_PORT_KIND::OUTPUT, "port_info[port_id].is_output_atom_port()", 56));
}
