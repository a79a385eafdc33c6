// The network-on-chip port that each sink and driver of a routed connection uses, read from the
// sub-location of the routing element next to it.
#include "db/db_a2c.h"
#include "db/db_cdb_re.h"
#include "ddb/ddb_dygr_route_graph.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "setup_repair/tavro_noc.h"

#include <fmt/format.h>

#include <string>

namespace {

// Sink ports: LEIM sub-locations 0-79, named by the sub-location modulo 8.
constexpr int NOC_SINK_SUBLOCATIONS = 80;
// The order matters, since the index is the sub-location modulo 8: sub-location 10 gives index 2,
// "leimc0".
constexpr const char* NOC_SINK_PORT_NAMES[8] = {"leime", "leimd0", "leimc0", "leima", "leimb", "leimc1", "leimd1", "leimf"};
// Driver ports: sub-locations 89-128, named by their position modulo 4.
constexpr int NOC_DRIVER_PORT_FIRST = 89;
// Both bounds are inclusive, which makes 40 sub-locations, or ten full groups of four names.
constexpr int NOC_DRIVER_PORT_LAST = 128;

void noc_require_at_port(bool condition, const char* text) {
    if (!condition) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_NOC_SOURCE, text);
}

// The sign test must come first, because the cast to size_t would turn a negative id into a huge
// index.
bool noc_is_atom_port(const CDB_RE_ROUTING& routing, int32_t rid) {
    return rid >= 0 && cdb_re_is_port_element(routing.nodes[static_cast<size_t>(rid)].value);
}

bool noc_is_routing_element(const CDB_RE_ROUTING& routing, int32_t rid) {
    return rid >= 0 && cdb_re_is_wire_element(routing.nodes[static_cast<size_t>(rid)].value);
}

// Climbs parent by parent until a node has none and returns that node. A node that is already a
// root comes back unchanged. map_ports uses this to get from a sink's terminal to the driver's
// terminal.
int32_t noc_root_of(const CDB_RE_ROUTING& routing, int32_t rid) {
    for (int32_t up = routing.parent_node(rid); up != CDB_RE_NONE; up = routing.parent_node(rid)) rid = up;
    return rid;
}

}  // namespace

// Indexes the node list directly, so the caller must pass a valid id; map_ports checks each one
// with noc_is_routing_element first. The node's value is the element's global id, which is
// converted to a route graph node to read the sub-location.
int TAVRO_NOC::get_sublocation(int32_t rid) const {
    const int32_t element = m_routing->nodes[static_cast<size_t>(rid)].value;
    noc_require_at_port(element != static_cast<int32_t>(DEV_ILLEGAL_GLOBAL_ID), "gid!=DEV_ILLEGAL_GLOBAL_ID");
    const uint32_t node = dygr_node_of_gid(static_cast<DEV_GID>(element));
    const int i = m_dygr_route_graph->get_dygr_route_element(node)->get_route_node().get_sub_location();
    tavro_debug("Setting mapping for sink gid %i, i=%i", element, i);
    return i;
}

std::string TAVRO_NOC::get_port_name(int sub_location) const {
    noc_require_at_port(m_family_enum == DEV_FAMILY_OBDANA, "m_family_enum==DEV_FAMILY_OBDANA");
    // Sinks and drivers share this function and are told apart by range alone. Values from 80 to
    // 88, above 128 or below 0 belong to neither and end in the internal error below.
    if (sub_location >= 0 && sub_location < NOC_SINK_SUBLOCATIONS) return NOC_SINK_PORT_NAMES[sub_location % 8];
    noc_require_at_port(sub_location >= NOC_DRIVER_PORT_FIRST && sub_location <= NOC_DRIVER_PORT_LAST, "false");
    // The four names repeat in the order b0leout[0], b0leout[1], b1leout[0], b1leout[1].
    // Sub-location 91 gives k = 2 and so "b1leout[0]"; 93 starts again at "b0leout[0]".
    const int k = (sub_location - NOC_DRIVER_PORT_FIRST) % 4;
    return fmt::format("b{}leout[{}]", k / 2, k % 2);
}

bool TAVRO_NOC::map_ports(const std::vector<CDB_ATOM_ITERM*>& sinks) const {
    bool all_named = true;
    for (CDB_ATOM_ITERM* sink : sinks) {
        const int32_t iterm_rid = m_routing->term_node(sink, CDB_ATOM_LOGICAL_PORT(sink));
        noc_require_at_port(noc_is_atom_port(*m_routing, iterm_rid), "m_routing->get_node(iterm_rid).is_atom_port()");
        // The parent of the sink's terminal is the last routing element before the sink, and its
        // sub-location decides the port.
        const int32_t sink_rid = m_routing->parent_node(iterm_rid);
        noc_require_at_port(noc_is_routing_element(*m_routing, sink_rid), "m_routing->get_node(rid).is_routing_element()");
        const int sink_i = get_sublocation(sink_rid);
        noc_require_at_port(sink_i >= 0, "i>=0");
        // Without this bound a sink at 89-128 would be given a driver port name, since
        // get_port_name accepts both ranges.
        noc_require_at_port(sink_i < NOC_SINK_SUBLOCATIONS, "i<80");
        m_a2c_iface->set_atom_mapping(sink, KSYM::use(KSYM_NAMESPACE_NAME, get_port_name(sink_i)), false);

        const int32_t oterm_rid = noc_root_of(*m_routing, iterm_rid);
        noc_require_at_port(noc_is_atom_port(*m_routing, oterm_rid), "m_routing->get_node(oterm_rid).is_atom_port()");
        // Only the first child of the driver's terminal is looked at; its sub-location names the
        // driver port.
        const int32_t driver_rid = m_routing->first_child_node(oterm_rid);
        noc_require_at_port(noc_is_routing_element(*m_routing, driver_rid), "m_routing->get_node(rid).is_routing_element()");
        const int driver_i = get_sublocation(driver_rid);
        // Tested before get_port_name, which would raise an internal error for most such values
        // and return a sink name for 0-79. The sink's mapping is already set at this point and
        // stays; the loop goes on so that the remaining sinks are mapped too.
        if (driver_i < NOC_DRIVER_PORT_FIRST || driver_i > NOC_DRIVER_PORT_LAST) {
            tavro_debug("NOC Driver sub-location %i has no port name", driver_i);
            all_named = false;
            continue;
        }
        // Sinks that share a driver set its mapping again, once per sink.
        m_a2c_iface->set_atom_mapping(get_non_zipi_driver(sink), KSYM::use(KSYM_NAMESPACE_NAME, get_port_name(driver_i)), false);
    }
    return all_named;
}
