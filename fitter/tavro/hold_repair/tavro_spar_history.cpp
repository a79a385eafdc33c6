// Records of earlier iterations, by the sink's logical port, or derived through the forest that
// the iteration saved for iterms on routing elements.
#include "hold_repair/tavro_spar_impl.h"

#include "db/db_cdb_atom_node.h"

namespace {

// The record saved under the key, or null.
const ARC_INFO* saved_record(const SPAR_HISTORY_TABLE& table, const CDB_ATOM_LOGICAL_PORT& key) {
    if (table.empty()) return nullptr;
    const auto found = table.find(key);
    return found == table.end() ? nullptr : &found->value;
}

// An atom placed on a routing element has a negative location index other than -1.
bool sits_on_routing_element(const CDB_ATOM_ITERM* iterm) {
    const int32_t location = iterm->get_my_node()->get_location_index();
    return location < 0 && location != -1;
}

}  // namespace

const SPAR_HISTORY_TABLE* TAVRO_SPAR_IMPL::history_table(int iteration, int line) const {
    if (iteration < 0 || iteration >= m_iteration)
        tavro_internal_error("iteration >= 0 && iteration < m_iteration", TAVRO_SPAR_SOURCE, line);
    if (static_cast<size_t>(iteration) >= m_historical_arcs.size()) return nullptr;
    return &m_historical_arcs[iteration];
}

const ARC_INFO* TAVRO_SPAR_IMPL::get_historical_arc_info(CDB_ATOM_ITERM* iterm, int iteration, bool create,
                                                         SPAR_HISTORY_CACHE* cache) {
    if (iteration == -1) return nullptr;
    if (history_table(iteration, __LINE__) == nullptr) return nullptr;
    SPAR_HISTORY_TABLE& table = m_historical_arcs[iteration];
    const CDB_ATOM_LOGICAL_PORT key = TAVRO_IR_UTILS::logical_port_of(iterm);
    if (const ARC_INFO* saved = saved_record(table, key)) return saved;
    if (!sits_on_routing_element(iterm)) return nullptr;
    // The derived record points into the table: room for its copy is made first, so that the
    // insertion below does not move it.
    if (create) table.reserve(table.size() + 1);
    const ARC_INFO* derived = derive_historical_arc_info(iterm, iteration);
    if (derived == nullptr) return nullptr;
    if (create) {
        table[key] = *derived;
    } else if (cache != nullptr) {
        if (cache->size() <= static_cast<size_t>(iteration)) cache->resize(iteration + 1);
        (*cache)[iteration][key] = *derived;
    }
    return derived;
}

const ARC_INFO* TAVRO_SPAR_IMPL::get_latest_historical_arc_info(CDB_ATOM_ITERM* iterm, bool create,
                                                                SPAR_HISTORY_CACHE* cache) {
    for (int iteration = m_iteration - 1; iteration >= 0; --iteration)
        if (const ARC_INFO* record = get_historical_arc_info(iterm, iteration, create, cache)) return record;
    return nullptr;
}

const ARC_INFO* TAVRO_SPAR_IMPL::derive_historical_arc_info(CDB_ATOM_ITERM* iterm, int iteration) const {
    if (iteration == -1) return nullptr;
    const SPAR_HISTORY_TABLE* table = history_table(iteration, __LINE__);
    if (table == nullptr || table->empty() || static_cast<size_t>(iteration) >= m_historical_reroute_forests.size())
        return nullptr;
    const SPAR_PORT_FOREST& saved = m_historical_reroute_forests[iteration];
    const SPAR_ITERM_FOREST forest = iterm_forest(iterm);
    for (const int leaf : forest.leaves()) {
        const ARC_INFO* leaf_record = saved_record(*table, TAVRO_IR_UTILS::logical_port_of(forest.nodes[leaf].value));
        if (leaf_record == nullptr) continue;
        // Climb from the leaf to the iterm, and as many levels in the saved forest; a leaf whose
        // path misses the iterm, or a saved forest too shallow for the climb, gives nothing.
        int node = leaf;
        int saved_node = leaf_record->node_id;
        while (node != -1 && forest.nodes[node].value != iterm && saved.is_valid_node_id(saved_node)) {
            node = forest.nodes[node].parent;
            saved_node = saved.nodes[saved_node].parent;
        }
        if (node == -1 || !saved.is_valid_node_id(saved_node)) continue;
        if (const ARC_INFO* record = saved_record(*table, saved.nodes[saved_node].value)) return record;
    }
    return nullptr;
}

SPAR_HISTORY_CALLBACK TAVRO_SPAR_IMPL::history_callback() {
    return [this](CDB_ATOM_ITERM* iterm, int iteration) { return get_historical_arc_info(iterm, iteration, false, nullptr); };
}
