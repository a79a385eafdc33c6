/*
 * Picks routing nodes that can hold a register and returns each pick as a location index. The
 * constructor scans the device once for candidate sites, then fills two records from the netlist:
 * the nodes already taken and the net that feeds each input element. Both searches read the taken
 * nodes and add their pick through take(), so a later search sees what earlier ones handed out.
 * Routed elements count as taken only after exclude_routed_elements() has run, so it belongs
 * before the searches that must respect them.
 */
#include "rtm_zipi_sites.h"

#include "db/db_cdb_atom.h"
#include "db/db_cdb_re.h"
#include "db/db_cut.h"
#include "ddb/ddb_dygr_place.h"
#include "ddb/ddb_dygr_route_graph.h"
#include "fitter/fmain/fitter_placer_sites.h"
#include "fitter/route/fitter_route_device.h"
#include "fitter/route/fitter_route_terminals.h"

#include <climits>
#include <deque>

namespace {

// Drops the routing bit, so that ids from locations, ports and wires compare equal to the plain
// node ids in m_sites and m_taken.
constexpr uint32_t node_of(DEV_GID gid) { return gid & ~DEV_GID_ROUTING_BIT; }

// Location -1 means no place and values from 0 up are block locations; a routing gid read as a
// signed number falls below -1.
bool on_routing(int32_t location) { return location < -1; }

// The atoms on the other side of the register: its data driver first, then its sinks.
std::vector<const CDB_ATOM_NODE*> neighbours(const CDB_ATOM_NODE* reg) {
    // The order matters: take_nearest() anchors on the first atom here that has a tile.
    std::vector<const CDB_ATOM_NODE*> atoms;
    if (const CDB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_PORT_D))
        if (const CDB_ATOM_OTERM* source = data->get_source(CDB_TRAVERSE_HIERARCHY)) atoms.push_back(source->get_my_node());
    for (const CDB_ATOM_OTERM* output : reg->oterm_slots()) {
        if (!output) continue;
        for (const CDB_ATOM_ITERM* sink = output->begin_raw_iterm_fanout(); sink; sink = sink->get_next_fanout(CDB_TRAVERSE_RAW))
            atoms.push_back(sink->get_my_node());
    }
    return atoms;
}

}  // namespace

RTM_ZIPI_SITES::RTM_ZIPI_SITES(CDB_ATOM_NETLIST& netlist) : m_device(ROUTE_DEVICE::of_current_device()) {
    if (!m_device) return;
    // The ascending scan leaves m_sites sorted, on which the tie rule of take_nearest() rests.
    for (uint32_t node = 0; node < m_device->size(); ++node)
        if (m_device->element(node).get_element_enum() == PLACER_ZIPI_SITE_KIND && m_device->is_zipi_site(node) &&
            !m_device->is_forbidden(node))
            m_sites.push_back(node);
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (CUT_ATOM_UTIL::is_zipi_marked_reg(atom) && on_routing(atom->get_location_index()))
            m_taken.insert(node_of(DEV_GID(atom->get_location_index())));
        // insert() keeps an existing entry, so the first net met at an element stays its owner.
        for (const auto& element : input_elements(atom, atom->get_location_index())) m_input_nets.insert(element);
    }
}

RTM_ZIPI_SITES::~RTM_ZIPI_SITES() = default;

void RTM_ZIPI_SITES::exclude_routed_elements(const CDB_RE_ROUTING& routing) {
    // The routing numbers its nodes in its own way; node_wire_gid() translates to the device's ids
    // before the node is marked.
    for (int32_t node = 0; node < routing.route_ids_end(); ++node)
        if (!routing.is_free(node) && cdb_re_is_wire_element(routing.nodes[node].value))
            m_taken.insert(node_of(DEV_GID(routing.node_wire_gid(node))));
}

bool RTM_ZIPI_SITES::tile_of(int32_t location, int& x, int& y) const {
    // Uses m_device without a test; take_nearest() has returned before this when there is none.
    if (on_routing(location)) {
        const uint32_t node = node_of(DEV_GID(location));
        if (node >= m_device->size()) return false;
        x = m_device->x(node);
        y = m_device->y(node);
        return true;
    }
    const DYGR_PLACE_BLOCK* block = location >= 0 ? m_device->place_info().get_place_block(DEV_GID(location)) : nullptr;
    if (!block) return false;
    x = block->get_x();
    y = block->get_y();
    return true;
}

std::vector<std::pair<uint32_t, const CDB_ATOM_OTERM*>> RTM_ZIPI_SITES::input_elements(const CDB_ATOM_NODE* atom,
                                                                                       int32_t location) const {
    std::vector<std::pair<uint32_t, const CDB_ATOM_OTERM*>> elements;
    for (const CDB_ATOM_ITERM* iterm : atom->iterms())
        if (const CDB_ATOM_OTERM* net = iterm->get_source(CDB_TRAVERSE_HIERARCHY))
            if (const auto element = route_sink_node(*m_device, iterm, location)) elements.emplace_back(*element, net);
    return elements;
}

bool RTM_ZIPI_SITES::inputs_fit(const CDB_ATOM_NODE* reg, uint32_t site) const {
    // The elements are worked out as if the register already sat at the site. An element held by
    // the same net is no conflict, so registers on one clock can share a clock input.
    for (const auto& [element, net] : input_elements(reg, int32_t(dygr_gid_of_node(site)))) {
        const auto held = m_input_nets.find(element);
        if (held != m_input_nets.end() && held->second != net) return false;
    }
    return true;
}

int32_t RTM_ZIPI_SITES::take(uint32_t node) {
    m_taken.insert(node);
    return int32_t(dygr_gid_of_node(node));
}

int32_t RTM_ZIPI_SITES::take_nearest(const CDB_ATOM_NODE* reg) {
    if (!m_device) return -1;
    int x = 0, y = 0;
    bool anchored = false;
    // The assignment inside the condition is intended: the loop ends at the first neighbour with a
    // tile, and x and y then hold that tile.
    for (const CDB_ATOM_NODE* atom : neighbours(reg))
        if ((anchored = tile_of(atom->get_location_index(), x, y))) break;
    if (!anchored) return -1;
    uint32_t best = UINT32_MAX;
    int best_distance = INT_MAX;
    for (uint32_t node : m_sites) {
        if (m_taken.count(node)) continue;
        const int distance = std::abs(m_device->x(node) - x) + std::abs(m_device->y(node) - y);
        // The distance is compared first, so the input check runs only for sites that would
        // improve the result. With the anchor at (3,4), sites at (5,4) and (2,3) are both 2 away;
        // the strict comparison keeps the one visited first, which has the lower id.
        if (distance < best_distance && inputs_fit(reg, node)) {
            best = node;
            best_distance = distance;
        }
    }
    if (best == UINT32_MAX) return -1;
    const int32_t location = take(best);
    // Records the register's nets now, because the caller places it only after this returns and
    // the next search must already see them.
    for (const auto& element : input_elements(reg, location)) m_input_nets.insert(element);
    return location;
}

int32_t RTM_ZIPI_SITES::take_first_reached(DEV_GID port, bool downstream) {
    if (!m_device || node_of(port) >= m_device->size()) return -1;
    const DYGR_ROUTE_INFO& route = m_device->route_info();
    std::deque<DEV_GID> queue{port};
    std::unordered_set<DEV_GID> visited{port};
    while (!queue.empty()) {
        const DEV_GID gid = queue.front();
        queue.pop_front();
        if (m_device->is_forbidden(node_of(gid))) continue;  // no register and no route passes there
        if (route.is_zipi_site(gid)) {
            // A taken site ends its branch like a free one, so the walk does not pass through a
            // register to reach sites behind it.
            if (!m_taken.count(node_of(gid))) return take(node_of(gid));
            continue;
        }
        auto next = downstream ? route.begin_fanout_gids(gid) : route.begin_fanin_gids(gid);
        const auto end = downstream ? route.end_fanout_gids(gid) : route.end_fanin_gids(gid);
        // Marking a gid as visited when it is queued keeps it from entering the queue twice, so
        // the walk ends even where the routing graph has loops.
        for (; next != end; ++next)
            if (visited.insert(*next).second) queue.push_back(*next);
    }
    return -1;
}
