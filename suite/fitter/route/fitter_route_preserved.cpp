#include "fitter/route/fitter_route_preserved.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_routing_model.h"
#include "fitter/route/fitter_route_segments.h"

#include <algorithm>
#include <unordered_set>

std::vector<uint32_t> route_elements_of_hidden_preserved_nets(const CDB_ATOM_NETLIST& routed) {
    std::vector<uint32_t> elements;
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (!design) return elements;
    std::vector<const CDB_ROUTING_MODEL*> preserved;
    for (const KHD_PARTITION* partition : design->partitions()) {
        const KHD_STATE* state = partition->get_state(KHD_PARTITION::DEFAULT);
        const auto* model = state ? dynamic_cast<const CDB_ROUTING_MODEL*>(state->get_kdb_state().get_model("routing")) : nullptr;
        if (model && model->get_routing() && model->get_netlist() && !model->get_netlist()->is_modifiable()) preserved.push_back(model);
    }
    if (preserved.empty()) return elements;  // most designs: nothing to look up
    std::unordered_set<uint32_t> routed_ids;
    for (const CDB_ATOM_NODE* atom : routed.cnodes(CDB_TRAVERSE_HIERARCHY)) routed_ids.insert(atom->get_id());
    for (const CDB_ROUTING_MODEL* model : preserved) {
        const CDB_RE_ROUTING& routing = *model->get_routing();
        for (const ROUTE_SEGMENT& segment : read_route_segments(routing)) {
            // By the port's atom id: a share holds connections from other partitions' atoms too,
            // whose terminals its own netlist lacks.
            const int32_t top = routing.nodes[segment.root].value;
            if (!cdb_re_is_port_element(top) || routing.port_info[static_cast<size_t>(top)].kind != CDB_RE_PORT_KIND::OUTPUT)
                continue;
            if (!routed_ids.count(routing.ports[static_cast<size_t>(top)].atom_id)) {
                for (const ROUTE_TREE_NODE& node : segment.elements) elements.push_back(node.node);
                continue;
            }
            // A routed driver: its paths to hidden sinks come back with the share too, so the
            // elements only they use are held; those of its routed sinks are its own to route.
            const auto hidden = [&](const CDB_ATOM_ITERM* sink) { return sink && !routed_ids.count(sink->get_my_node()->get_id()); };
            const std::vector<ROUTE_TREE_NODE> to_hidden = kept_elements(segment, hidden);
            if (to_hidden.empty()) continue;
            std::unordered_set<uint32_t> to_routed;
            for (const ROUTE_TREE_NODE& node : kept_elements(segment, [&](const CDB_ATOM_ITERM* sink) { return !hidden(sink); }))
                to_routed.insert(node.node);
            for (const ROUTE_TREE_NODE& node : to_hidden)
                if (!to_routed.count(node.node)) elements.push_back(node.node);
        }
    }
    std::sort(elements.begin(), elements.end());
    elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
    return elements;
}
