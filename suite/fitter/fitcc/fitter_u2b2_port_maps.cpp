/*
 * Records which device pin each terminal of a placed atom uses, then turns those records into
 * fixed routes. fitcc_map_device_pins finds the pins through the route device and stores them in
 * the bundle's port map; fitcc_write_periphery_fixed_routing reads the stored gids back and
 * follows the dedicated wires from them. The mapping therefore has to run first: a terminal
 * without a stored map gets no fixed route.
 */
#include "fitter/fitcc/fitter_u2b2_port_maps.h"

#include "ccl/ccl_ksym.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "fitter/route/fitter_route_terminals.h"

#include <memory>
#include <optional>
#include <vector>

namespace {

// Bounds the walk in dedicated_chain, the starting port included, so that it also ends if the
// dedicated edges form a loop.
constexpr size_t MAX_CHAIN = 64;

// The pin of the terminal on its atom's site, as a port of that site.
template <typename TERM>
std::optional<DYGR_BLOCK_PORT> site_pin(const ROUTE_DEVICE& device, const TERM* term, std::optional<uint32_t> node) {
    if (!node) return std::nullopt;
    const auto block = static_cast<DEV_GID>(term->get_my_node()->get_location_index());
    // The routing node alone does not name the pin; the port of the atom's own site with the same
    // gid supplies the name. No match means the node lies off the site's ports.
    for (const DYGR_BLOCK_PORT port : device.place_info().get_ports(block))
        if (port.gid == dygr_gid_of_node(*node)) return port;
    return std::nullopt;
}
std::optional<DYGR_BLOCK_PORT> site_pin(const ROUTE_DEVICE& device, const CDB_ATOM_ITERM* iterm) {
    return site_pin(device, iterm, route_sink_node(device, iterm));
}
std::optional<DYGR_BLOCK_PORT> site_pin(const ROUTE_DEVICE& device, const CDB_ATOM_OTERM* oterm) {
    const std::optional<ROUTE_SOURCE> source = route_source_node(device, oterm);
    return site_pin(device, oterm, source ? std::optional(source->node) : std::nullopt);
}

// A terminal mapped before keeps its map: its pin is not looked for again.
template <typename TERM>
bool map_pin(const ROUTE_DEVICE& device, const TERM* term, int instance, U2B2_PORT_MAP_DB& port_maps) {
    const CDB_ATOM_LOGICAL_PORT logical(term);
    if (!port_maps.get(logical, U2B2_PORT_MAP_TYPE_LOGICAL).empty()) return false;
    const std::optional<DYGR_BLOCK_PORT> pin = site_pin(device, term);
    if (!pin) return false;
    // One store carries a bit for both types, so the logical look-up above and the physical one in
    // the routing writer find the same entry.
    const uint32_t both_types = 1u << U2B2_PORT_MAP_TYPE_LOGICAL | 1u << U2B2_PORT_MAP_TYPE_PHYSICAL;
    port_maps.add(logical, {both_types, static_cast<uint32_t>(instance), KSYM::use(KSYM(), pin->name).value(), pin->gid});
    return true;
}

// The dedicated elements from the port towards the fabric: each next element is the single
// neighbour (fanout for an output, fanin for an input) joined by an edge outside the fabric.
std::vector<DEV_GID> dedicated_chain(const DYGR_ROUTE_INFO& route_info, DEV_GID port, bool output) {
    std::vector<DEV_GID> chain = {port};
    while (chain.size() < MAX_CHAIN) {
        const DEV_GID current = chain.back();
        DEV_GID next = DEV_ILLEGAL_GLOBAL_ID;
        // Counts the neighbours outside the fabric; next is meaningful only when the count ends at
        // one.
        int dedicated = 0;
        auto it = output ? route_info.begin_fanout_gids(current) : route_info.begin_fanin_gids(current);
        const auto end = output ? route_info.end_fanout_gids(current) : route_info.end_fanin_gids(current);
        for (; it != end; ++it) {
            const DEV_GID neighbour = *it;
            // The edge is queried in signal direction, so for an input the neighbour comes first.
            const DYGR_GRAPH_TYPE type = output ? route_info.get_top_level_graph_from_edge(current, neighbour, DEV_ELEMENT_INVALID)
                                                : route_info.get_top_level_graph_from_edge(neighbour, current, DEV_ELEMENT_INVALID);
            if (type == DYGR_GRAPH_TYPE_CRF) continue;
            next = neighbour;
            ++dedicated;
        }
        // Zero means the chain has reached the fabric or a dead end, two or more that the way on
        // is ambiguous. A port 10 with fanouts 20 over a fabric edge and 30 over a dedicated one
        // continues to 30, giving {10, 30}.
        if (dedicated != 1) break;
        chain.push_back(next);
    }
    return chain;
}

}  // namespace

size_t fitcc_map_device_pins(const CDB_ATOM_NODE& atom, const DBCM_BUNDLE& bundle) {
    const std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    U2B2_PORT_MAP_DB* port_maps = bundle.get_port_map_db();
    // A negative location index marks an unplaced atom; turning it away here keeps the casts to
    // DEV_GID below and in site_pin meaningful.
    if (!device || !port_maps || atom.get_location_index() < 0) return 0;
    const int instance = bundle.get_device()->get_instance_of_place_block(static_cast<DEV_GID>(atom.get_location_index()));
    if (instance == DBCM_TREE::INVALID) return 0;
    size_t mapped = 0;
    // map_pin returns true for a newly added map, so the sum leaves out terminals that were mapped
    // before or have no pin.
    for (const CDB_ATOM_ITERM* iterm : atom.iterms()) mapped += map_pin(*device, iterm, instance, *port_maps);
    for (const CDB_ATOM_OTERM* oterm : atom.oterms()) mapped += map_pin(*device, oterm, instance, *port_maps);
    return mapped;
}

void fitcc_write_periphery_fixed_routing(const CDB_ATOM_NODE& block, const DBCM_BUNDLE& bundle, CDB_RE_ROUTING& routing) {
    const U2B2_PORT_MAP_DB* port_maps = bundle.get_port_map_db();
    const DYGR_ROUTE_INFO* route_info = bundle.get_device()->get_die()->get_route_info();
    if (!port_maps || !route_info) return;
    CDB_RE_ROUTING_MODIFIER modifier(&routing, "u2b2_fixed_routing");
    const auto mapped_gid = [&](const CDB_ATOM_LOGICAL_PORT& port) {
        const U2B2_PORT_MAP_DB::RANGE stores = port_maps->get(port, U2B2_PORT_MAP_TYPE_PHYSICAL);
        return stores.empty() ? DEV_ILLEGAL_GLOBAL_ID : stores.begin()->port_gid;
    };
    for (const CDB_ATOM_OTERM* oterm : block.oterms()) {
        const CDB_ATOM_LOGICAL_PORT port(oterm);
        const DEV_GID gid = mapped_gid(port);
        // Unmapped and unconnected terminals get no route, and one that already has a routing node
        // is left as it is, which keeps a repeated call from adding a second branch.
        if (gid == DEV_ILLEGAL_GLOBAL_ID || !oterm->has_fanout() || routing.term_node(oterm, port) != CDB_RE_NONE) continue;
        int32_t node = modifier.insert_source(oterm);
        for (DEV_GID wire : dedicated_chain(*route_info, gid, true)) node = modifier.append_child(node, dygr_node_of_gid(wire));
    }
    for (const CDB_ATOM_ITERM* iterm : block.iterms()) {
        const CDB_ATOM_LOGICAL_PORT port(iterm);
        const DEV_GID gid = mapped_gid(port);
        if (gid == DEV_ILLEGAL_GLOBAL_ID || !iterm->is_connected() || routing.term_node(iterm, port) != CDB_RE_NONE) continue;
        const std::vector<DEV_GID> chain = dedicated_chain(*route_info, gid, false);
        int32_t node = modifier.insert_virtual_source();
        // The chain was collected from the port outwards, but the signal runs inwards, so it is
        // written backwards: {port, a, b} becomes virtual source, b, a, port, sink.
        for (auto wire = chain.rbegin(); wire != chain.rend(); ++wire) node = modifier.append_child(node, dygr_node_of_gid(*wire));
        modifier.insert_sink(node, iterm);
    }
}
