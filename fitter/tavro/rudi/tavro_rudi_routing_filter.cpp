// The routing of a reduced partition state cut down to what the reduced design keeps.
#include "rudi/tavro_rudi_filter.h"

#include "rudi/tavro_rudi_filter_texts.h"
#include "rudi/tavro_rudi_util.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cdb_routing_model.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_format.h"
#include "frame/tavro_routing_dump.h"
#include "ktl_hash_lite.h"

#include <vector>

namespace {

// Numbers the dumps of one call: the same number before and after the filter.
unsigned s_filter_dumps = 0;

using SOURCE_PORT_ROOTS = KTL_HASH_LITE<CDB_ATOM_LOGICAL_PORT, int32_t>;

// The root of every net whose source is an atom output, by that output's logical port; the first
// root of a port wins.
SOURCE_PORT_ROOTS source_port_roots(const CDB_RE_ROUTING& routing) {
    SOURCE_PORT_ROOTS roots;
    for (int32_t root = routing.first_root(); root != CDB_RE_NONE; root = routing.nodes[root].next_sibling) {
        const int32_t element = routing.nodes[root].value;
        // The element test comes before the index below, because only a port element's value is an
        // index into ports.
        if (routing.is_marked(root) || !cdb_re_is_port_element(element)) continue;
        const CDB_RE_PORT& port = routing.ports[static_cast<size_t>(element)];
        if (port.port & CDB_LOGICAL_PORT_OUTPUT_BIT) roots.insert(CDB_ATOM_LOGICAL_PORT(port.atom_id, port.port, port.literal), root);
    }
    return roots;
}

// The list is gathered before anything is erased, so an earlier erase may already have taken a
// later entry; each node is therefore checked just before its own erase.
void erase_all(const std::vector<int32_t>& nodes, CDB_RE_ROUTING& routing, CDB_RE_ROUTING_MODIFIER& modifier) {
    for (int32_t node : nodes)
        if (!rudi_node_is_gone(routing, node)) modifier.erase(node);
}

void dump_filtered(const CDB_RE_ROUTING& routing, const char* tag) {
    tavro_dump_re_routing(routing, tavro_format(RUDI_FILTER_TEXT::FILTER_ROUTING_FILE, s_filter_dumps, tag));
}

}  // namespace

// Cuts in three sweeps: the nets driven by atoms outside keep_set, then the wires outside
// routing_to_keep, then the roots left with no children. The last sweep must come last, since the
// first two are what can leave a root bare.
void rudi_filter_routing(KHD_PARTITION* partition, KDB_STATE& state, CDB_ATOM_NETLIST* netlist,
                         const RUDI_NODE_SET& keep_set, const RUDI_ROUTING_TO_KEEP& routing_to_keep) {
    const GEN_PROFILER bin(TAVRO_MODULE_TAG, RUDI_FILTER_TEXT::FILTER_ROUTING_BIN, BIN_LEVEL);
    const CDB_ROUTING_MODEL* model = get_routing_model(state, RUDI_FILTER_TEXT::ROUTING_MODEL_NAME);
    // A state without a routing model is left as it is, while a model without a routing is an
    // internal error.
    if (model == nullptr) return;
    CDB_RE_ROUTING* routing = model->get_routing();
    if (routing == nullptr) tavro_internal_error(RUDI_FILTER_TEXT::NO_RE_ROUTING, RUDI_FILTER_TEXT::SOURCE, __LINE__);
    // The netlist stays attached for all the sweeps and is detached on the last line, so a return
    // added in between would have to detach it too.
    routing->attach_atom_netlist(netlist, CDB_TRAVERSE_HIERARCHY);
    const size_t was = routing->live_count();
    const bool dumps = cfg_is_on(RUDI_FILTER_TEXT::FILTER_ROUTING_DEBUG_INI);
    if (dumps) dump_filtered(*routing, RUDI_FILTER_TEXT::PRE_TAG);
    // Mapping the ports once saves a walk over the root chain for every output terminal of every
    // removed atom.
    const SOURCE_PORT_ROOTS roots = source_port_roots(*routing);
    CDB_RE_ROUTING_MODIFIER modifier(routing, RUDI_FILTER_TEXT::FILTER_ROUTING_MODIFIER);

    std::vector<int32_t> doomed;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        if (keep_set.contains(atom)) continue;
        for (const CDB_ATOM_OTERM* oterm : atom->oterms()) {
            const auto root = roots.find(CDB_ATOM_LOGICAL_PORT(oterm));
            // An output that drives no routed net has no entry in the map and is passed over.
            if (root != roots.end()) doomed.push_back(root->value);
        }
    }
    erase_all(doomed, *routing, modifier);

    doomed.clear();
    // Nodes are only noted during this walk and erased after it, so the walk does not run over a
    // tree that is changing.
    for (int32_t node : cdb_re_routing_live_node_range(*routing)) {
        const int32_t element = routing->nodes[node].value;
        if (cdb_re_is_wire_element(element) && !routing_to_keep.contains(static_cast<uint32_t>(element))) doomed.push_back(node);
    }
    erase_all(doomed, *routing, modifier);

    doomed.clear();
    // The chain still links marked roots, so they are stepped through but not listed.
    for (int32_t root = routing->first_root(); root != CDB_RE_NONE; root = routing->nodes[root].next_sibling)
        if (!routing->is_marked(root) && routing->first_child_node(root) == CDB_RE_NONE) doomed.push_back(root);
    erase_all(doomed, *routing, modifier);

    tavro_debug(RUDI_FILTER_TEXT::ROUTING_FOR_PARTITION, partition->get_name(), size_t{routing->live_count()}, size_t{was});
    if (dumps) {
        dump_filtered(*routing, RUDI_FILTER_TEXT::POST_TAG);
        // Advanced only after the second dump, so that both files of a call carry the same number.
        ++s_filter_dumps;
    }
    routing->detach_atom_netlist();
}
