// Cookies: deterministic hashes of the timing graph and of the slacks, equal whenever the graph
// or the slacks are equal (every update is a full recompute).
#include "tsm/tsm_sta.h"

#include <fmt/format.h>

namespace {

// Takes each value as eight bytes, lowest first, whatever the machine's byte order. The multiply
// after each xor makes the result depend on the order of the values.
class FNV {
public:
    void add(uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            m_hash ^= (value >> (8 * i)) & 0xffu;
            m_hash *= 0x100000001b3ull;
        }
    }
    uint64_t value() const { return m_hash; }

private:
    uint64_t m_hash = 0xcbf29ce484222325ull;
};

}  // namespace

// Covers ids, flags, node types and edge ends but no delays, so a change of delay alone leaves
// this cookie as it was. With no netlist it is the hash's starting value.
uint64_t sta_debug_compute_incoming_tdb_netlist_cookie() {
    FNV hash;
    const TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    if (netlist == nullptr) return hash.value();
    for (const TDB_NODE* node : tdb_live_range(netlist->m_nodes)) {
        hash.add(uint32_t(node->get_id()));
        hash.add(node->get_flags());
        hash.add(uint32_t(node->get_sta_type()));
    }
    for (const TDB_EDGE* edge : tdb_live_range(netlist->m_edges)) {
        hash.add(uint32_t(edge->get_id()));
        hash.add(edge->get_flags());
        hash.add(uint32_t(edge->get_src_node()->get_id()));
        hash.add(uint32_t(edge->get_dst_node()->get_id()));
    }
    return hash.value();
}

uint64_t sta_debug_compute_outgoing_slack_cookie() {
    FNV hash;
    const TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    if (netlist == nullptr) return hash.value();
    for (const TDB_EDGE* edge : tdb_live_range(netlist->m_edges)) {
        hash.add(uint32_t(edge->get_id()));
        // The id goes in beside the slack, so two edges trading slacks alter the sequence hashed.
        // The cast keeps a negative slack to 32 bits: -1 enters as 0xffffffff, without sign
        // extension.
        hash.add(uint32_t(edge->get_slack()));
    }
    return hash.value();
}

std::string sta_print_outgoing_cookie() {
    // Padded with zeros to 16 hex digits, so printed cookies line up.
    return fmt::format("Outgoing slack cookie: {:016x}", sta_debug_compute_outgoing_slack_cookie());
}
