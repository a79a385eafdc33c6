/*
 * Searches for unused wires that would slow a sink if hung off its routed path. The path is
 * collected by climbing the routing tree from the sink, then sorted slowest wire first, and the
 * routing graph's fanout is explored below each path wire. Each wire found is priced as one more
 * load share on its path wire, and the increases accumulate over the whole search.
 */
#include "pti/tsm_pti_dangling.h"

#include "db/db_cdb_mgr.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "pti/tsm_pti_delays.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Compared with the size of the caller's vector, so entries already in it count too.
constexpr size_t MAX_CANDIDATES = 16;

struct PATH_WIRE {
    uint32_t gid;
    // Whole picoseconds: maximum rise, maximum fall, minimum rise, minimum fall.
    TDB_4_DELAYS delay;
};

// The wires of the sink's routed path that take a load term, from the sink up: the clock
// network's elements are buffered, so a wire hung off them would not slow the sink.
std::vector<PATH_WIRE> path_wires(const CDB_RE_ROUTING& routing, const CDB_ATOM_ITERM* iterm, const PTI_CORNER_DELAYS& delays) {
    std::vector<PATH_WIRE> wires;
    if (routing.m_atom_netlist == nullptr) return wires;
    const int32_t sink = routing.get_first_iterm_route_id(iterm);
    if (sink == CDB_RE_NONE) return wires;
    for (int32_t node = routing.nodes[static_cast<size_t>(sink)].parent; node != CDB_RE_NONE;
         node = routing.nodes[static_cast<size_t>(node)].parent) {
        const int32_t element = routing.nodes[static_cast<size_t>(node)].value;
        // A port element is the driver's terminal, where the path ends.
        if (cdb_re_is_port_element(element)) break;
        if (!cdb_re_is_wire_element(element)) continue;
        const uint32_t gid = static_cast<uint32_t>(element);
        const DEV_ELEMENT_ENUM kind = delays.element_kind(gid);
        if (!dev_element_is_clock_network(kind)) wires.push_back({gid, delays.element_delay(kind, gid)});
    }
    return wires;
}

float seconds(int32_t picoseconds) { return float(picoseconds) * 1e-12f; }

// The routing graph of the current device, for a routing that was given none.
const DYGR_ROUTE_INFO* current_route_info() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    const DYGR_DIE_INFO* dygr = die ? die->get_dygr_die_info() : nullptr;
    return dygr ? dygr->get_route_info() : nullptr;
}

}  // namespace

// The model is kept by value, so the corner is read only here; a null corner gives the default
// model.
PTI_LOCAL_ROUTING_ANNOTATOR::PTI_LOCAL_ROUTING_ANNOTATOR(const CDB_CHIP_DB_ENTRY* chip, const TDB_CORNER* corner, CMP_FACADE*)
    : m_chip(chip), m_model(corner ? corner->get_model() : TDB_TIMING_MODEL::create_default_timing_model(nullptr, 0)) {}

void PTI_LOCAL_ROUTING_ANNOTATOR::find_dangling_routes_to_increase_iterm_delay(std::vector<PTI_DANGLING_RE_DELAY>& candidates,
                                                                              const CDB_ATOM_ITERM* iterm,
                                                                              float target_seconds) const {
    const TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    // The chip entry must have a routing, since it is dereferenced before the checks below.
    const CDB_RE_ROUTING& routing = *m_chip->get_routing();
    const DYGR_ROUTE_INFO* route_info = routing.get_dygr_route_info() ? routing.get_dygr_route_info() : current_route_info();
    if (netlist == nullptr || route_info == nullptr || iterm == nullptr) return;
    const PTI_CORNER_DELAYS delays(m_model);
    std::vector<PATH_WIRE> path = path_wires(routing, iterm, delays);
    // A stable sort keeps wires of equal delay in their order from the sink up.
    std::stable_sort(path.begin(), path.end(), [](const PATH_WIRE& a, const PATH_WIRE& b) {
        return std::max(a.delay[0], a.delay[1]) > std::max(b.delay[0], b.delay[1]);
    });
    TDB_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    // Shared by all path wires, so a wire reachable from two of them is offered once, under the
    // slower one.
    std::unordered_set<uint32_t> taken;
    float max_increase = 0, min_increase = 0;
    const bool targeted = target_seconds > 0;

    // Breadth first below each path wire: each wire attached adds a tenth of the path wire's delay.
    for (const PATH_WIRE& anchor : path) {
        std::vector<std::pair<uint32_t, int>> level{{anchor.gid, 0}};
        for (size_t i = 0; i < level.size(); ++i) {
            // The list grows inside this loop, so it is walked by index and the entry is copied:
            // emplace_back may move the storage.
            const auto [parent, depth] = level[i];
            if (depth == PTI_BRANCH_DEPTH) continue;
            for (auto it = route_info->begin_fanout_gids(parent); it != route_info->end_fanout_gids(parent); ++it) {
                // With the routing bit set the id has the form that child_gid promises.
                const uint32_t child = *it | DEV_GID_ROUTING_BIT;
                const DEV_ELEMENT_ENUM kind = route_info->get_dev_element_from_gid(child);
                const bool wire = kind == DEV_ELEMENT_WIRE_SHORT || kind == DEV_ELEMENT_WIRE_LONG || kind == DEV_ELEMENT_LAB_RE;
                if (!wire || taken.count(child) || routing.wire_table.find(child) != routing.wire_table.end()) continue;
                taken.insert(child);
                // At a tenth per wire, a path wire with a 200 ps maximum and a 120 ps minimum adds
                // 20 and 12 ps per candidate; its third candidate shows 60 and 36 ps if no other
                // path wire came before.
                max_increase += seconds(std::max(anchor.delay[0], anchor.delay[1])) * PTI_LOAD_SHARE;
                min_increase += seconds(std::min(anchor.delay[2], anchor.delay[3])) * PTI_LOAD_SHARE;
                candidates.push_back({hops->get_hop(parent), child, depth + 1, hops->get_hop(anchor.gid), 0, max_increase, min_increase});
                // Tested after the append, so the candidate that reaches the target is included.
                if (candidates.size() >= MAX_CANDIDATES || (targeted && min_increase >= target_seconds)) return;
                level.emplace_back(child, depth + 1);
            }
        }
    }
}
